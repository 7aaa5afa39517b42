#include "keyboard_input_safety.hpp"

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
        return requirement + "the window could not be brought forward on this desktop; bring it forward manually, run get-app-state again, and retry";
    return requirement
        + "--restore-window was requested but the target is still not focused; bring it forward manually or check Accessibility permissions";
}

} // namespace orvane::KeyboardInputSafety
