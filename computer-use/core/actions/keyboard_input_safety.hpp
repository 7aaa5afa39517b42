#pragma once
// Whether foreground keyboard input may go out: it goes to whichever window has the focus, so
// it is refused unless the target window is the focused one. The refusal's message says whether
// bringing the window forward was already tried. Pure; safe on any thread.

#include <cstdint>
#include <optional>
#include <string>

namespace orvane::KeyboardInputSafety {

// targetNotFocused: the window could not be brought forward (the desktop cannot activate
// windows); targetNotFocusedAfterRestore: the request asked for --restore-window and the window
// is still not focused after it; targetNotFocusedAfterActivation: the delivery itself brought the
// window forward (no restore was requested) and it is still not focused.
enum class FocusFailure { targetNotFocused, targetNotFocusedAfterRestore, targetNotFocusedAfterActivation };

// None when the window is focused; otherwise which failure, by whether a restore was requested.
std::optional<FocusFailure> syntheticInputFocusFailure(bool targetWindowFocused, bool restoreWindowRequested);

// The "window_not_focused" message of a failure for the application's name.
std::string message(FocusFailure failure, const std::string& appName);

// The "window_not_focused" message when another window of the application (a dialog) has the
// keyboard focus; the window is named by its number and, when it has one, its title.
std::string otherWindowFocusedMessage(const std::string& appName, std::uint32_t windowId, const std::optional<std::string>& title);

} // namespace orvane::KeyboardInputSafety
