#pragma once
// The displays of an X screen: the XRandR monitors in the server's order, or the whole screen
// when RandR has none; the primary monitor (else the first) is the main display. Every display
// has the scale the desktop's Xft.dpi resource asks for (dpi / 96, 1 without it). X coordinates
// stay device pixels whatever the scale, so a window capture still returns one pixel per point
// and a screenshot's own scale is measured from its image.
// Called with the connection's lock held (inside X11Connection::use).

#include "platform/window_server.hpp"
#include "linux/x11/x11_connection.hpp"

#include <vector>

namespace orvane::X11Displays {

std::vector<DisplayRecord> records(Display* display, const X11Connection& connection);
Rect mainDisplayBounds(Display* display, const X11Connection& connection);

} // namespace orvane::X11Displays
