#pragma once
// The window server: the desktop's top-level windows as the window manager lists them, the
// displays, the pointer and the session lock. Entries are copies taken at the time of the
// call. Calls never throw: a list that cannot be read is absent, and so is every field the
// server did not report or that could not be read, so that the discovery rules can tell a
// missing value from a present one. Implementations are safe to call from any thread.

#include "platform/geometry.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

// One window of the list (the system's kCGWindow* keys).
struct WindowServerEntry {
    std::optional<std::uint32_t> number;
    std::optional<std::int32_t> ownerPid;
    std::optional<std::string> ownerName;
    // 0 is the layer of normal application windows.
    std::optional<std::int64_t> layer;
    // Global display coordinates, points.
    std::optional<Rect> bounds;
    std::optional<std::string> title;
    std::optional<double> alpha;
    std::optional<bool> isOnScreen;
    // 0 means the window's content may not be shared.
    std::optional<std::int64_t> sharingState;
    bool operator==(const WindowServerEntry&) const = default;
};

// Which windows a list holds; the raw values are the system's option values.
enum class WindowListOption {
    allWindows = 0,
    onScreenOnly = 1,
};

struct DisplayRecord {
    // Global display coordinates, points.
    Rect bounds;
    double backingScaleFactor = 1;
    // The main display, whose top-left corner is the origin of global coordinates.
    bool isMain = false;
    bool operator==(const DisplayRecord&) const = default;
};

// The managed window that has the keyboard focus.
struct KeyboardFocusWindow {
    std::uint32_t number = 0;
    // The window it is a dialog of (X11's WM_TRANSIENT_FOR); absent for a window of its own.
    std::optional<std::uint32_t> transientFor;
    bool operator==(const KeyboardFocusWindow&) const = default;
};

class WindowServer {
public:
    virtual ~WindowServer() = default;

    // Front to back.
    virtual std::optional<std::vector<WindowServerEntry>> windowList(WindowListOption option) = 0;
    // The one window with this number (the "including window" list); absent when unknown.
    virtual std::optional<WindowServerEntry> windowEntry(std::uint32_t number) = 0;
    // In the desktop's screen order; empty when unreadable.
    virtual std::vector<DisplayRecord> displays() = 0;
    // Whether the session's screen is locked; false when that cannot be told.
    virtual bool isScreenLocked() = 0;
    // Whether the window belongs to any desktop (Space); absent when unknown.
    virtual std::optional<bool> isWindowOnAnyDesktop(std::uint32_t number) = 0;
    // The pointer in global display coordinates.
    virtual std::optional<Point> cursorLocation() = 0;
    // The window that keyboard input goes to now: the managed window holding the input focus
    // (or whose descendant holds it), else the window manager's active window; absent when no
    // managed window has it or the server cannot tell.
    virtual std::optional<KeyboardFocusWindow> keyboardFocus() = 0;
    // Whether the connection to the window server is gone for good (the server ended). Every
    // call above then answers at once with nothing, so methods that need the desktop refuse.
    virtual bool hasLostConnection() = 0;
};

} // namespace orvane
