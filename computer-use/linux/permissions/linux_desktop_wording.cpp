#include "linux/permissions/linux_desktop_wording.hpp"

namespace orvane {

const DesktopWording& linuxDesktopWording()
{
    static const DesktopWording wording{
        .accessibilityDenied = "Accessibility is required for Orvane Computer Use, and the session's accessibility bus (AT-SPI) does "
                               "not answer. Run orvane-computer-use-macos --permission accessibility (it switches the desktop's "
                               "toolkit accessibility on), or start at-spi-bus-launcher in this session, then retry.",
        .screenCaptureDenied = "Screenshots are required for Orvane Computer Use, and the X display cannot be read. Run it in the "
                               "desktop session, with DISPLAY naming its display, as a user the X server lets read the screen, then "
                               "retry.",
        .screenCaptureUnavailable = "Screenshots are not available to Orvane Computer Use: the X display cannot be read; run it in the "
                                    "desktop session, or pass --no-screenshot to inspect accessibility state only.",
        .screenLocked = "The screen is currently locked. Please unlock the screen to allow accessibility control of '{app}'.",
        .noWindowOnScreen = "app '{app}' has no window on the current workspace (its windows are minimised or on another workspace); ",
        .notBroughtForward = "it could not be brought forward; restore its window or switch to its workspace once, then retry.",
        .bringForward = "retry with --restore-window (activate) to bring it forward, or restore its window once.",
        .accessibilityBlocked = "app '{app}' has visible windows but its accessibility tree shows none (its accessibility reads stayed "
                                "unanswered for {waited}ms after retries). The application may be busy or starting; retry, or observe "
                                "its window with --perception.",
        .windowServerLost = "the X display was lost (its X server ended); window methods are unavailable until "
                            "orvane-computer-use-macos is started again on a running display",
    };
    return wording;
}

} // namespace orvane
