// orvane-stubborn-window: an X11 window that will not go away politely, for the tests of
// forced termination. It ignores SIGTERM and the window manager's close requests
// (WM_DELETE_WINDOW) and runs until it is killed. Usage: orvane-stubborn-window [TITLE]

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

int main(int argc, char** argv)
{
    std::signal(SIGTERM, SIG_IGN);
    const char* title = argc > 1 ? argv[1] : "Stubborn Window";
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "orvane-stubborn-window: cannot open the display\n");
        return 1;
    }
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 100, 100, 320, 200, 0, 0, 0xFFFFFF);
    XStoreName(display, window, title);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), utf8, 8, PropModeReplace,
        reinterpret_cast<const unsigned char*>(title), static_cast<int>(std::strlen(title)));
    const long pid = getpid();
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
        reinterpret_cast<const unsigned char*>(&pid), 1);
    // Taking part in WM_DELETE_WINDOW keeps the window manager from killing the client outright.
    Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(display, window, &deleteWindow, 1);
    XMapWindow(display, window);
    XFlush(display);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
    }
}
