#pragma once
// Keyboard input made of events: typing a text one UTF-16 code unit at a time, pressing a key
// combination ("cmd+shift+t") and pasting a text through the pasteboard. Events go either to
// the global event stream (foreground) or to one process (background). Runs on the request
// thread; the pasteboard is put back later on the main loop, never waited for.

#include "platform/event_poster.hpp"
#include "platform/main_loop.hpp"
#include "platform/pasteboard.hpp"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace orvane::Input {

enum class EventDestination { globalTap, targetProcess };

// How long a paste leaves the pasted text on the pasteboard before the previous content
// comes back: long enough for the application to read it.
inline constexpr std::chrono::milliseconds pasteboardRestoreDelay{350};

// Throws "accessibility_error", "failed to create keyboard event" when an event cannot be made.
void typeText(EventPoster& events, const std::string& text, std::int32_t pid, EventDestination destination);

// Presses the modifiers in order, then the main key, then releases the modifiers in reverse
// order. Throws "invalid_argument", "unsupported key '{key}'" for an unknown main key or only
// modifiers, and "accessibility_error", "failed to create key event" (after releasing what was
// pressed) when an event cannot be made.
void pressKey(EventPoster& events, const std::string& key, std::int32_t pid, EventDestination destination);

// Puts the text on the pasteboard and presses cmd+v. The previous content is restored at once
// when that fails, else pasteboardRestoreDelay later on the main loop, unless someone else has
// written to the pasteboard in between. Throws what pressKey throws, and "accessibility_error"
// when the text cannot be put on the pasteboard.
void pasteText(EventPoster& events, Pasteboard& pasteboard, MainLoop& mainLoop, const std::string& text, std::int32_t pid,
    EventDestination destination);

// Writes the saved items back when the change count shows nobody wrote since the paste.
// Runs on the main thread.
void restorePasteboardIfUnchanged(Pasteboard& pasteboard, const std::vector<PasteboardItem>& saved, std::int64_t expectedChangeCount);

} // namespace orvane::Input
