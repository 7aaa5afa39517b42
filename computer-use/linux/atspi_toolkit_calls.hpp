#pragma once
// What the backend may send an application, by its toolkit (org.a11y.atspi.Application
// ToolkitName, read once per application). Every toolkit answers AT-SPI through its own adaptor,
// and a call one adaptor answers can make another abort; the calls a toolkit cannot take are
// replaced by others that read the same.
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
// Pure values; safe on any thread.

#include <string_view>

namespace orvane {

struct AtspiToolkitCalls {
    // Actions named one by one are asked for at most this many per object.
    static constexpr int namedActionLimit = 32;

    // Action.GetActions may be sent; otherwise NActions and GetName per action.
    bool listsActions = true;
    // Paragraphs and sections hold their text themselves: GetText is read of them too.
    bool textInBlocks = false;
    // Children that do not show are listed: they are left out by their states.
    bool listsHiddenChildren = false;
    // What an earlier prefetch read may be used again for objects that announced no change.
    // Gecko replaces a tab's document after a navigation without a word about the objects that
    // hold it, so the earlier replies would show the document it dropped.
    bool announcesEveryChange = true;
    // A document can be shown unfinished: after a navigation (busy) and before the page's
    // objects reached the browser's tree (neither enabled nor sensitive, its objects unnamed).
    bool showsUnfinishedDocuments = false;

    static AtspiToolkitCalls of(std::string_view toolkitName);
    // For an application that does not name its toolkit (yet): nothing any toolkit cannot take.
    static AtspiToolkitCalls unnamed();

    bool operator==(const AtspiToolkitCalls&) const = default;
};

} // namespace orvane
