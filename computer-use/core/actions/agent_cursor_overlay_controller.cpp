#include "core/actions/agent_cursor_overlay_controller.hpp"

#include <cmath>

namespace orvane {

namespace Geometry = AgentCursorOverlayGeometry;

AgentCursorOverlayController::AgentCursorOverlayController(AgentCursorOverlaySurface& surface, MainLoop& mainLoop, Clock& clock,
    double idleTimeout)
    : surface_(surface), mainLoop_(mainLoop), clock_(clock), idleTimeout_(Geometry::idleTimeoutSeconds(idleTimeout)),
      self_(std::make_shared<AgentCursorOverlayController*>(this))
{
}

AgentCursorOverlayController::~AgentCursorOverlayController() = default;

void AgentCursorOverlayController::showMove(Point to)
{
    placeBadge(to);
    present();
    scheduleIdleHide();
}

void AgentCursorOverlayController::showClick(Point at, MouseButtonSelection button, int count)
{
    placeBadge(at);
    pulse_ = Pulse{Geometry::pulseStyle(button, count), clock_.monotonicNow()};
    present();
    ++pulseGeneration_;
    schedulePulseFrame();
    scheduleIdleHide();
}

void AgentCursorOverlayController::placeBadge(Point at)
{
    lastPoint_ = at;
    panelFrame_ = Geometry::movePanelFrame(at);
    showsBadge_ = true;
    highlight_.reset();
}

void AgentCursorOverlayController::highlightRect(Rect rect)
{
    const auto frame = Geometry::highlightPanelFrame(rect);
    if (!frame)
        return;
    lastHighlightedRect_ = rect;
    panelFrame_ = *frame;
    showsBadge_ = false;
    pulse_.reset();
    ++pulseGeneration_;
    highlight_ = Geometry::highlightFrame(frame->size);
    present();
    scheduleIdleHide();
}

void AgentCursorOverlayController::hideNow()
{
    ++idleHideGeneration_;
    ++pulseGeneration_;
    showsBadge_ = false;
    pulse_.reset();
    highlight_.reset();
    surface_.hide();
    isVisible_ = false;
}

AgentCursorOverlayScene AgentCursorOverlayController::scene() const
{
    AgentCursorOverlayScene scene;
    scene.panelFrame = panelFrame_;
    scene.highlight = highlight_;
    if (showsBadge_)
        scene.badge = Geometry::badge(Geometry::canvasCentre());
    if (pulse_) {
        const std::chrono::duration<double> elapsed = clock_.monotonicNow() - pulse_->started;
        scene.pulse = Geometry::pulseRing(pulse_->style, elapsed.count(), Geometry::canvasCentre());
    }
    return scene;
}

void AgentCursorOverlayController::present()
{
    surface_.present(scene());
    isVisible_ = true;
}

void AgentCursorOverlayController::scheduleIdleHide()
{
    ++idleHideGeneration_;
    const auto delay = std::chrono::milliseconds(std::llround(idleTimeout_ * 1000));
    postAfter(delay, &AgentCursorOverlayController::idleHideGeneration_, &AgentCursorOverlayController::hideNow);
}

void AgentCursorOverlayController::schedulePulseFrame()
{
    postAfter(pulseFrameInterval, &AgentCursorOverlayController::pulseGeneration_, &AgentCursorOverlayController::pulseFrameDue);
}

void AgentCursorOverlayController::postAfter(std::chrono::milliseconds delay, Generation generation,
    void (AgentCursorOverlayController::*work)())
{
    const std::weak_ptr<AgentCursorOverlayController*> weak = self_;
    mainLoop_.postAfter(delay, [weak, generation, expected = this->*generation, work] {
        const auto self = weak.lock();
        if (!self)
            return;
        auto* controller = *self;
        if (controller->*generation == expected)
            (controller->*work)();
    });
}

void AgentCursorOverlayController::pulseFrameDue()
{
    if (!pulse_)
        return;
    present();
    const std::chrono::duration<double> elapsed = clock_.monotonicNow() - pulse_->started;
    // The last frame draws the end state (an invisible ring); after it the pulse rests.
    if (elapsed.count() < Geometry::pulseDurationSeconds)
        schedulePulseFrame();
}

} // namespace orvane
