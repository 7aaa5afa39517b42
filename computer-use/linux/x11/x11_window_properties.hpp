#pragma once
// Reading EWMH and ICCCM properties of X windows, and an owning handle for a display
// connection. The reads never throw: a missing or malformed property is an absent value.
// A Display is not thread-safe; callers serialise every use of one connection.

#include <X11/Xlib.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

struct X11DisplayCloser {
    void operator()(Display* display) const
    {
        if (display)
            XCloseDisplay(display);
    }
};
using X11Display = std::unique_ptr<Display, X11DisplayCloser>;

// Opens the display named by DISPLAY; null when there is none.
X11Display openX11Display();

namespace X11WindowProperties {

// 32-bit items of a CARDINAL, WINDOW or ATOM property (Xlib hands them out as longs).
std::vector<unsigned long> longs(Display* display, Window window, const char* property, Atom type);
std::optional<unsigned long> cardinal(Display* display, Window window, const char* property);
std::vector<Window> windows(Display* display, Window window, const char* property);
std::vector<Atom> atoms(Display* display, Window window, const char* property);
// _NET_WM_NAME-style UTF8_STRING, else a STRING property.
std::optional<std::string> text(Display* display, Window window, const char* property);
struct ClassHint {
    std::string instance;
    std::string className;
};
std::optional<ClassHint> classHint(Display* display, Window window);
Atom atom(Display* display, const char* name);

} // namespace X11WindowProperties

} // namespace orvane
