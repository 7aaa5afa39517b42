#pragma once
// The agent's cursor overlay: shows the user where the agent points and clicks. Called on
// the main thread only; every call returns at once and never fails. A build without an
// overlay uses one that does nothing.

#include "platform/mouse_button.hpp"
#include "platform/geometry.hpp"

namespace orvane {

class AgentCursorOverlay {
public:
    virtual ~AgentCursorOverlay() = default;

    // Points and rectangles in global display coordinates.
    virtual void showMove(Point to) = 0;
    virtual void showClick(Point at, MouseButtonSelection button, int count) = 0;
    virtual void highlightRect(Rect rect) = 0;
    virtual void hideNow() = 0;
};

} // namespace orvane
