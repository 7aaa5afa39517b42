#pragma once
// X11CursorOverlay: the agent cursor overlay on an X display. One override-redirect window with
// a 32-bit ARGB visual (the server's Composite extension blends it over what lies beneath,
// with or without a compositing manager), drawn with cairo. Override-redirect keeps it out of
// the window manager's hands: no frame, no shadow, never focused, not in the managed window
// list; its input region is empty (XShape), so every click goes through it to the window
// beneath. Each show raises it above every other window. AgentCursorOverlayController decides
// what it shows and when it hides; this class only draws.
//
// The overlay owns its own X connection, used on the main loop's thread only: a capture may hold
// the shared connection's lock for a long read, and the main loop must not wait for that. When
// the server goes away the connection is marked lost and the overlay draws nothing more.
// Thread rules: every call on the main loop's thread (request threads post to it).

#include "platform/agent_cursor_overlay.hpp"
#include "platform/clock.hpp"
#include "platform/main_loop.hpp"

#include <cstdint>
#include <memory>

namespace orvane {

class AgentCursorOverlayController;

class X11CursorOverlay final : public AgentCursorOverlay {
public:
    // Absent when the display cannot be opened or offers no 32-bit visual or no XShape; the
    // provider then shows no overlay. Creates the (unmapped) window at once.
    static std::unique_ptr<X11CursorOverlay> create(MainLoop& mainLoop, Clock& clock);
    ~X11CursorOverlay() override;
    X11CursorOverlay(const X11CursorOverlay&) = delete;
    X11CursorOverlay& operator=(const X11CursorOverlay&) = delete;

    void showMove(Point to) override;
    void showClick(Point at, MouseButtonSelection button, int count) override;
    void highlightRect(Rect rect) override;
    void hideNow() override;

    // The overlay's X window, for captures that must leave it out.
    std::uint32_t windowId() const;

private:
    class Window;
    X11CursorOverlay(std::unique_ptr<Window> window, MainLoop& mainLoop, Clock& clock);

    std::unique_ptr<Window> window_;
    std::unique_ptr<AgentCursorOverlayController> controller_;
};

} // namespace orvane
