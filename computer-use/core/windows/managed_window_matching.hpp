#pragma once
// Pairs an accessibility window with the window manager's window that shows it, and chooses
// the window under a point. The accessibility side knows a window's process, title and frame;
// the window server knows numbers, owners, titles and bounds. A pairing is made only when it is
// unique, because a wrong window number is worse than none (the frame matching of the window
// code takes over without one). Pure functions.

#include "platform/geometry.hpp"
#include "platform/window_server.hpp"

#include <optional>
#include <string>
#include <vector>

namespace orvane::ManagedWindowMatching {

// Sizes and origins of the two views are compared within this many points.
inline constexpr double frameTolerancePoints = 2;
// Some toolkits (GTK 3, Chromium) report a window's frame with the window manager's decoration
// around the client area; a border or title bar is no wider than this.
inline constexpr double decorationMarginPoints = 64;

// Where an accessibility window's frame is measured from: the screen, or the window itself
// (toolkits that cannot know their place on the screen report their windows at 0,0).
enum class FrameOrigin { screen, window };

struct AccessibilityWindowFacts {
    std::int32_t pid = 0;
    std::optional<std::string> title;
    std::optional<Rect> frame;
    FrameOrigin frameOrigin = FrameOrigin::screen;
};

// The one managed window of the process that shows this accessibility window: the process's
// numbered windows, narrowed to those with an equal title when any has it, then, when the frame
// is known, to those whose bounds match it (on the screen: the same rectangle, or one around it
// by no more than a decoration's margins; window-relative frames: a size that fits inside by no
// more than such margins). Absent unless exactly one is left.
std::optional<WindowServerEntry> matchingWindow(const std::vector<WindowServerEntry>& windows, const AccessibilityWindowFacts& facts);

// Whether an accessibility window frame is measured from the window rather than the screen: it
// sits at 0,0 while the managed window that holds it is elsewhere.
bool isWindowRelative(const Rect& accessibilityFrame, const Rect& managedBounds);

// Where a window-relative frame's 0,0 is on the screen. GTK 4 draws a margin of equal width on
// every side of its window inside the managed window (5 pixels on an uncomposited X display,
// measured) and counts from inside it, so the origin is the managed window's moved by half the
// difference of the sizes.
Point windowRelativeOrigin(const Rect& accessibilityFrame, const Rect& managedBounds);

// The front-most window (list front to back) that is on screen, not transparent, and whose
// bounds contain the point.
std::optional<WindowServerEntry> topmostWindowAt(const std::vector<WindowServerEntry>& frontToBack, Point point);

} // namespace orvane::ManagedWindowMatching
