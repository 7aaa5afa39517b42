#pragma once
// The window server on an X11 desktop with an EWMH window manager. A window record is a
// managed top-level client window: number = the X window id, owner pid = _NET_WM_PID, owner
// name = the WM_CLASS class (else the process name), title = _NET_WM_NAME (else WM_NAME),
// bounds = the client area in root coordinates (the area AT-SPI reports for the window, without
// the window manager's frame), alpha = _NET_WM_WINDOW_OPACITY (else 1), layer = 0 for normal
// and dialog windows and a positive layer for docks, panels, utility, notification and
// keep-above windows, sharing state 1. The list runs front to back after
// _NET_CLIENT_LIST_STACKING; on screen = viewable, not hidden and on the current desktop;
// "on any desktop" = the window has a desktop number. Without a window manager the mapped
// children of the root stand in for the client list. Displays are the XRandR monitors at
// scale 1 (X coordinates are pixels); their origin is the root's, so a primary monitor away
// from the root's top-left corner does not move the origin. There are no Stage Manager
// thumbnails on X11.
//
// Keyboard focus: the client window that holds the X input focus or is an ancestor of the window
// that does; when the focus is on none (PointerRoot, None, a window manager's frame), the client
// _NET_ACTIVE_WINDOW names.
//
// Activation sends _NET_ACTIVE_WINDOW requests (as a pager would) and maps iconic windows to
// un-minimise them; raising one window sends _NET_RESTACK_WINDOW (above its siblings); without
// a window manager it raises and focuses directly.
//
// When the shared connection lost its server (X11Connection::surviveServerLoss), every call
// answers at once with nothing and hasLostConnection() says so.
//
// Thread rules: every X request goes through the shared X11Connection's lock; the screen-lock
// query opens its own bus connection per call. Safe from any thread.

#include "platform/application_activation.hpp"
#include "platform/window_server.hpp"
#include "linux/x11/x11_connection.hpp"

namespace orvane {

class EwmhWindowServer final : public WindowServer, public ApplicationActivation {
public:
    static constexpr std::int64_t normalLayer = 0;
    static constexpr std::int64_t floatingLayer = 3;
    static constexpr std::int64_t dockLayer = 20;
    static constexpr std::int64_t notificationLayer = 23;

    explicit EwmhWindowServer(X11Connection& connection) : connection_(connection) {}

    std::optional<std::vector<WindowServerEntry>> windowList(WindowListOption option) override;
    std::optional<WindowServerEntry> windowEntry(std::uint32_t number) override;
    std::vector<DisplayRecord> displays() override;
    bool isScreenLocked() override;
    std::optional<bool> isWindowOnAnyDesktop(std::uint32_t number) override;
    std::optional<Point> cursorLocation() override;
    std::optional<KeyboardFocusWindow> keyboardFocus() override;
    bool hasLostConnection() override { return connection_.probeLost(); }

    void unhide(std::int32_t pid) override;
    void activateAllWindows(std::int32_t pid, std::optional<std::uint32_t> preferredWindow) override;
    void raiseWindow(std::uint32_t window) override;

private:
    X11Connection& connection_;
};

} // namespace orvane
