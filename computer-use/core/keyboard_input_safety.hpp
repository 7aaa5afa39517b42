#pragma once
// Whether foreground keyboard input may go out: it goes to whichever window has the focus, so
// it is refused unless the target window is the focused one. The refusal's message says whether
// bringing the window forward was already tried. Pure; safe on any thread.

#include <optional>
#include <string>

namespace orvane::KeyboardInputSafety {

enum class FocusFailure { targetNotFocused, targetNotFocusedAfterRestore };

// None when the window is focused; otherwise which failure, by whether a restore was requested.
std::optional<FocusFailure> syntheticInputFocusFailure(bool targetWindowFocused, bool restoreWindowRequested);

// The "window_not_focused" message of a failure for the application's name.
std::string message(FocusFailure failure, const std::string& appName);

} // namespace orvane::KeyboardInputSafety
