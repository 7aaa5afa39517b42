#pragma once
// The sentences of error messages that speak of the platform itself: where a permission is
// granted, what a locked screen is called, where a window that is not on screen has gone. The
// core words everything else. `system()` holds the system's own texts; a backend whose desktop
// words these things otherwise gives its own (a "System Settings" pane does not exist on
// Linux). In a text, "{app}" stands for the application's name and "{waited}" for milliseconds.

#include <string>

namespace orvane {

struct DesktopWording {
    // Observations when the accessibility permission is missing.
    std::string accessibilityDenied;
    // The capture methods when screen capture is not allowed.
    std::string screenCaptureDenied;
    // An observation's screenshot status when screen capture is not allowed.
    std::string screenCaptureUnavailable;
    // "{app}"
    std::string screenLocked;
    // "{app}": the application has windows, none of them on screen.
    std::string noWindowOnScreen;
    // What to do next, after noWindowOnScreen, when bringing it forward was or was not tried.
    std::string notBroughtForward;
    std::string bringForward;
    // "{app}", "{waited}": visible windows, but the accessibility reads never answered.
    std::string accessibilityBlocked;
    // The methods that need the desktop once the connection to the window server is gone.
    std::string windowServerLost;

    static const DesktopWording& system();
    // `text` with "{app}" and "{waited}" replaced.
    static std::string filled(const std::string& text, const std::string& appName, int waitedMs = 0);
};

} // namespace orvane
