#include "core/actions/keyboard_input_safety.hpp"

namespace orvane::KeyboardInputSafety {

std::optional<FocusFailure> syntheticInputFocusFailure(bool targetWindowFocused, bool restoreWindowRequested)
{
    if (targetWindowFocused)
        return std::nullopt;
    return restoreWindowRequested ? FocusFailure::targetNotFocusedAfterRestore : FocusFailure::targetNotFocused;
}

std::string message(FocusFailure failure, const std::string& appName)
{
    const std::string requirement = "keyboard input requires the target " + appName + " window to be focused; ";
    if (failure == FocusFailure::targetNotFocused)
        return requirement
            + "the window could not be brought forward on this desktop; bring it forward manually, run get-app-state again, and retry";
    if (failure == FocusFailure::targetNotFocusedAfterActivation)
        return requirement + "it was brought forward but is still not focused; bring it forward manually, run get-app-state again, and retry";
    return requirement
        + "--restore-window was requested but the target is still not focused; bring it forward manually or check Accessibility permissions";
}

std::string otherWindowFocusedMessage(const std::string& appName, std::uint32_t windowId, const std::optional<std::string>& title)
{
    std::string window = "window " + std::to_string(windowId);
    if (title && !title->empty())
        window += " \"" + *title + "\"";
    return "keyboard input requires the target " + appName + " window to be focused; another " + appName + " " + window
        + " (a dialog) has the keyboard focus; run get-app-state with that window's id and send the keys there, or close it, then retry";
}

} // namespace orvane::KeyboardInputSafety
