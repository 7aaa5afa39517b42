#!/usr/bin/python3
# A naive walk of one application's first window with Debian's pyatspi, reading of every object
# what an observation renders from it: role, name, description, states, interfaces, frame,
# action names, text, value and children, one blocking call at a time.
#
#   naive_pyatspi_walk.py PID WALKS [TITLE]
#
# Prints one line per walk: "walk <milliseconds> <objects>".
import sys
import time

import pyatspi


def window_of(pid, title):
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is None:
            continue
        try:
            if app.get_process_id() != pid:
                continue
        except Exception:
            continue
        for window in app:
            if window is not None and (not title or title in (window.name or "")):
                return window
    return None


def read(obj, depth):
    if depth > 63:
        return 0
    obj.getRole()
    obj.name
    obj.description
    obj.getState()
    interfaces = pyatspi.listInterfaces(obj)
    if "Component" in interfaces:
        obj.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    if "Action" in interfaces:
        action = obj.queryAction()
        for index in range(action.nActions):
            action.getName(index)
    if "Text" in interfaces:
        obj.queryText().getText(0, -1)
    if "Value" in interfaces:
        obj.queryValue().currentValue
    count = 1
    for index in range(obj.childCount):
        child = obj.getChildAtIndex(index)
        if child is not None:
            count += read(child, depth + 1)
    return count


def main():
    pid = int(sys.argv[1])
    walks = int(sys.argv[2])
    title = sys.argv[3] if len(sys.argv) > 3 else ""
    window = window_of(pid, title)
    if window is None:
        print("no window", flush=True)
        return 1
    for _ in range(walks):
        start = time.monotonic()
        objects = read(window, 0)
        print("walk %.1f %d" % ((time.monotonic() - start) * 1000.0, objects), flush=True)
    return 0


sys.exit(main())
