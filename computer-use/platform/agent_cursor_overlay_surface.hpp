#pragma once
// The window the agent cursor overlay draws on: a transparent panel above every other window
// that never takes focus or input. It draws what it is given and decides nothing. Called on
// the main thread only; calls never fail (a surface that cannot draw does nothing).

#include "platform/agent_cursor_overlay_scene.hpp"

namespace orvane {

class AgentCursorOverlaySurface {
public:
    virtual ~AgentCursorOverlaySurface() = default;

    // Places the panel at the scene's frame, brings it above every other window, shows it and
    // draws the scene on a cleared canvas.
    virtual void present(const AgentCursorOverlayScene& scene) = 0;
    // Takes the panel off the screen; it is kept for the next present().
    virtual void hide() = 0;
};

} // namespace orvane
