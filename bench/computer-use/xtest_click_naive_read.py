#!/usr/bin/python3
# What a Linux user would write without the provider: an XTest click at a point (motion, press,
# release, XSync), then a complete re-read of the application's windows through pyatspi (role,
# name, description, states, extents, text and value of every element), to see what the click
# did. Prints the milliseconds of each round, one a line.
#
# usage: xtest_click_naive_read.py PID X Y ROUNDS   (run with Debian's /usr/bin/python3)

import ctypes
import sys
import time

import pyatspi

xlib = ctypes.CDLL("libX11.so.6")
xtest = ctypes.CDLL("libXtst.so.6")
xlib.XOpenDisplay.restype = ctypes.c_void_p
xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
xlib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
xtest.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
xtest.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]


def read(accessible, out):
    out.append(accessible.getRoleName())
    out.append(accessible.name)
    out.append(accessible.description)
    out.append(accessible.getState().getStates())
    try:
        out.append(accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS))
    except NotImplementedError:
        pass
    try:
        text = accessible.queryText()
        out.append(text.getText(0, text.characterCount))
    except NotImplementedError:
        pass
    try:
        out.append(accessible.queryValue().currentValue)
    except NotImplementedError:
        pass
    for index in range(accessible.childCount):
        child = accessible.getChildAtIndex(index)
        if child is not None:
            read(child, out)


def application(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for index in range(desktop.childCount):
        app = desktop.getChildAtIndex(index)
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def main():
    pid, x, y, rounds = int(sys.argv[1]), int(float(sys.argv[2])), int(float(sys.argv[3])), int(sys.argv[4])
    display = xlib.XOpenDisplay(None)
    app = application(pid)
    if not display or app is None:
        print("no display or no application", file=sys.stderr)
        return 1
    for _ in range(rounds):
        started = time.monotonic()
        xtest.XTestFakeMotionEvent(display, -1, x, y, 0)
        xtest.XTestFakeButtonEvent(display, 1, 1, 0)
        xtest.XTestFakeButtonEvent(display, 1, 0, 0)
        xlib.XSync(display, 0)
        out = []
        for index in range(app.childCount):
            window = app.getChildAtIndex(index)
            if window is not None:
                read(window, out)
        print("%.2f" % ((time.monotonic() - started) * 1000), flush=True)
        # Clicks at one spot within the double-click time would count double.
        time.sleep(0.3)
    return 0


sys.exit(main())
