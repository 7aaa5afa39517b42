#include "core/protocol/desktop_wording.hpp"

namespace orvane {

const DesktopWording& DesktopWording::system()
{
    static const DesktopWording wording{
        .accessibilityDenied = "Accessibility permission is required for Orvane Computer Use. Open Settings > Computer Use, grant "
                               "Accessibility to Orvane Computer Use, then retry.",
        .screenCaptureDenied = "Screen Recording permission is required for Orvane Computer Use. Open Settings > Computer Use, grant "
                               "Screen Recording to Orvane Computer Use, then retry.",
        .screenCaptureUnavailable = "Screen Recording permission is required for Orvane Computer Use; grant permission or pass "
                                    "--no-screenshot to inspect accessibility state only.",
        .screenLocked = "macOS screen is currently locked. Please unlock the screen to allow accessibility control of '{app}'.",
        .noWindowOnScreen = "app '{app}' has no window on the current Space or Stage Manager stage; ",
        .notBroughtForward = "it could not be brought forward; click its window (or its Stage Manager thumbnail) once, then retry.",
        .bringForward = "retry with --restore-window (activate) to bring it forward, or click its window once.",
        .accessibilityBlocked = "app '{app}' has visible windows but no accessibility window (AX reads stayed blocked for {waited}ms after "
                                "retries). macOS Accessibility may need Orvane Computer Use toggled off and on again in System Settings.",
        .windowServerLost = "the connection to the window server was lost; window methods are unavailable until Orvane Computer Use "
                            "is started again",
    };
    return wording;
}

std::string DesktopWording::filled(const std::string& text, const std::string& appName, int waitedMs)
{
    std::string result;
    for (std::size_t at = 0; at < text.size();) {
        if (text.compare(at, 5, "{app}") == 0) {
            result += appName;
            at += 5;
        } else if (text.compare(at, 8, "{waited}") == 0) {
            result += std::to_string(waitedMs);
            at += 8;
        } else {
            result += text[at++];
        }
    }
    return result;
}

} // namespace orvane
