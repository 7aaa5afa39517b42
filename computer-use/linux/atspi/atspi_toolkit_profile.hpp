#pragma once
// What the backend may ask of an application, by the toolkit its AT-SPI adaptor belongs to
// (org.a11y.atspi.Application ToolkitName and Version, read once per application).
//
// Adaptors differ in what they can take, and a call one answers can crash another: Qt 5's
// adaptor, inside the application, dies on org.freedesktop.DBus.Properties GetAll, which GTK's
// answers. So only toolkits known to take a call are sent it; a toolkit not in the table gets what
// every adaptor implements (the typed AT-SPI methods and Properties Get), which is what a plain
// screen reader sends.
//
// Gecko (Firefox's bridge over ATK) hands out every action's name, description and key binding
// from one shared string buffer, each string overwriting the last. Action.GetActions (in the ATK
// adaptor) reads all three strings of an action before it sends any, so it answers the key binding
// three times (";;" for most objects); and when one of the later strings is longer than any the
// buffer held before, which happens in a new process, the buffer moves and the earlier strings
// point at freed memory: libdbus finds invalid UTF-8 in the reply and aborts Firefox. Gecko's
// actions are therefore counted with the NActions property and each named with GetName, which
// reads one string and sends it at once.
//
// Gecko also keeps its tree in a shape of its own, which the backend translates: the text of a
// paragraph or section is in its own Text, with U+FFFC standing for each child object, not in
// text children; and the children of its window include what does not show (closed popups, the
// hidden menu bar, a preloaded page), told apart by their states.
//
// Pure: no D-Bus, so the table is tested on its own.

#include "linux/atspi/atspi_visibility.hpp"

#include <string_view>

namespace orvane {

struct AtspiToolkitProfile {
    // Answers org.a11y.atspi.Cache GetItems. Web engines do too, but asking makes their bridges
    // walk the whole document (see AtspiSubtreePrefetch).
    bool bulkReads = false;
    // Answers org.freedesktop.DBus.Properties GetAll on org.a11y.atspi.Accessible.
    bool propertiesGetAll = false;
    // Announces when an object starts or stops showing.
    bool announcesShowing = false;
    // Announces every other change of state (what screen readers follow).
    bool announcesStates = false;
    // Inside its documents, announces every change of state but the loss of focus; outside them
    // showing and active change unsaid. Measured on Gecko: checked, expanded, selected, pressed,
    // enabled, sensitive and focus gained are announced; focus lost, showing (a page scrolled, a
    // tab switched, the menu bar shown) and the window's active state are not.
    bool announcesStatesInDocuments = false;
    // Activates its push and toggle buttons only a while after the action (GTK 4 emits
    // "clicked" 250 ms later).
    bool defersButtonActivation = false;
    // Action.GetActions may be sent; otherwise NActions and GetName per action.
    bool listsActions = true;
    // Paragraphs and sections hold their text themselves: GetText is read of them too.
    bool textInBlocks = false;
    // Children that do not show are listed: they are left out by their states.
    bool listsHiddenChildren = false;
    // Announces when an object's children change, documents included. Gecko replaces a tab's
    // document after a navigation without a word about the object that holds it, so the children
    // of an object holding a document are asked again every time.
    bool announcesDocumentSwaps = true;
    // Moves what it shows without a word (a page scrolls or reflows, its window moves), but a
    // document's objects together: a sample of the frames tells whether any moved (web engines).
    bool movesFramesTogether = false;
    // A document can be shown unfinished: after a navigation (busy) and before the page's
    // objects reached the browser's tree (neither enabled nor sensitive, its objects unnamed).
    bool showsUnfinishedDocuments = false;

    // What its states, frames and names can be trusted to tell of what shows.
    AtspiVisibility::Policy visibility{};

    // Actions named one by one are asked for at most this many per object.
    static constexpr int namedActionLimit = 32;

    // The profile of an application whose toolkit answered with this name and version.
    static AtspiToolkitProfile of(std::string_view toolkitName, std::string_view toolkitVersion);
    // For an application that does not name its toolkit (yet): nothing any toolkit cannot take.
    static AtspiToolkitProfile unnamed();

    bool operator==(const AtspiToolkitProfile&) const = default;
};

} // namespace orvane
