#pragma once
// Which AT-SPI objects show on screen, and which names are a toolkit's filler rather than a name a
// person reads. Pure rules over what the backend already read (states, frames, names), so the
// backend's "AXChildren", its prefetch walk and the tests agree on them.
//
// An object is left out of its parent's children when it does not show:
// - it is neither VISIBLE nor SHOWING (a hidden widget: LibreOffice's toolbar buttons that do not
//   fit, the items of its own menu bar, Chromium's closed <select> options and unused panels);
// - its parent is a menu and it is not SHOWING, where the toolkit keeps SHOWING up to date (the
//   items of a closed menu: GTK 3 keeps them VISIBLE, only an open menu's items show);
// - its frame has no area, where the toolkit lays out nothing outside a widget's frame (GTK: a
//   collapsed revealer or info bar, LibreOffice's second, empty menu bar under GTK 3). Web pages
//   are not judged by size: an element of no size often holds content that shows.
// GTK 4 (up to 4.8 at least) marks only windows SHOWING, so for it SHOWING tells nothing.
//
// GTK 4 names a widget that has no label by its widget name, which is its class name
// ("GtkMenuButton", "AdwGizmo") unless the application set one; such a name is no name.

#include "platform/geometry.hpp"

#include <optional>
#include <string_view>

namespace orvane::AtspiVisibility {

// What a toolkit's states and frames can be trusted to tell.
struct Policy {
    // SHOWING is kept up to date for every object, not only windows.
    bool showingMaintained = true;
    // A widget of no area shows nothing, its descendants included.
    bool emptyFrameHides = false;
    // An unnamed widget's name is its class name.
    bool classNamesAsNames = false;

    bool operator==(const Policy&) const = default;
};

// The policy for an application of this toolkit (org.a11y.atspi.Application ToolkitName and
// Version); an unknown toolkit gets the states-only default.
Policy policyFor(std::string_view toolkitName, std::string_view toolkitVersion);

// What is known of a child when its parent's children are listed.
struct ChildFacts {
    // The child's states could be read; without them it stays.
    bool statesKnown = false;
    bool visible = false;
    bool showing = false;
    // The child's frame, when it has one.
    std::optional<Size> size;
};

enum class Parent { menu, other };

// Whether the child is left out of its parent's children by its states alone (what the prefetch
// walk knows before the child's frame).
bool isHiddenByStates(const Policy& policy, Parent parent, const ChildFacts& child);
// Whether the child is left out of its parent's children.
bool isHidden(const Policy& policy, Parent parent, const ChildFacts& child);
// Whether hiding the child needs its frame (the states alone do not hide it, and the policy judges sizes).
bool needsFrame(const Policy& policy, Parent parent, const ChildFacts& child);

// Whether a text holds anything but white space and U+FFFC, the character that stands for an
// embedded object (Chromium's <select> holds only its list's).
bool hasReadableText(std::string_view text);

// Whether a name has the shape of a GObject class name: ASCII letters and digits only, starting
// with an upper-case letter followed by a lower-case letter or digit, with at least one more
// upper-case letter after a lower-case letter or digit ("GtkBox", "AdwTabBar", "EditorPage").
// One-word names of that shape ("GitHub") are taken for class names too.
bool looksLikeClassName(std::string_view name);

} // namespace orvane::AtspiVisibility
