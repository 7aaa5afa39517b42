#pragma once
// The displays of an X screen: the XRandR monitors in the server's order at scale 1, or the
// whole screen when RandR has none; the primary monitor (else the first) is the main display.
// Called with the connection's lock held (inside X11Connection::use).

#include "platform/window_server.hpp"
#include "x11_connection.hpp"

#include <vector>

namespace orvane::X11Displays {

std::vector<DisplayRecord> records(Display* display, const X11Connection& connection);
Rect mainDisplayBounds(Display* display, const X11Connection& connection);

} // namespace orvane::X11Displays
