#pragma once
// The platform's sentences in error messages (DesktopWording), as they are true on a Linux X11
// desktop: accessibility is the session's AT-SPI bus and the toolkits' accessibility setting,
// screen capture is a readable X display, and a window that is not on screen is minimised or on
// another workspace.

#include "core/protocol/desktop_wording.hpp"

namespace orvane {

const DesktopWording& linuxDesktopWording();

} // namespace orvane
