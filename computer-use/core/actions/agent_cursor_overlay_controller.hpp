#pragma once
// AgentCursorOverlayController decides what the cursor overlay shows and when: a move shows the
// arrow badge at the pointer, a click adds a pulse animated in frames on the main loop, a
// highlight frames a rectangle; every show hides the overlay again after the idle time, and
// hideNow() clears it at once. It draws through a surface, so the rules run without a display.
//
// Threads: confined to the main loop's thread, like its surface; the work it posts to the loop
// (animation frames, the idle hide) does nothing once it is stale or the controller is gone.

#include "core/actions/agent_cursor_overlay_geometry.hpp"
#include "platform/agent_cursor_overlay.hpp"
#include "platform/agent_cursor_overlay_surface.hpp"
#include "platform/clock.hpp"
#include "platform/main_loop.hpp"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

namespace orvane {

class AgentCursorOverlayController final : public AgentCursorOverlay {
public:
    // About sixty frames a second while a pulse runs.
    static constexpr auto pulseFrameInterval = std::chrono::milliseconds(16);

    AgentCursorOverlayController(AgentCursorOverlaySurface& surface, MainLoop& mainLoop, Clock& clock,
        double idleTimeout = AgentCursorOverlayGeometry::defaultIdleTimeoutSeconds);
    ~AgentCursorOverlayController() override;
    AgentCursorOverlayController(const AgentCursorOverlayController&) = delete;
    AgentCursorOverlayController& operator=(const AgentCursorOverlayController&) = delete;

    void showMove(Point to) override;
    void showClick(Point at, MouseButtonSelection button, int count) override;
    void highlightRect(Rect rect) override;
    void hideNow() override;

    double idleTimeout() const { return idleTimeout_; }
    bool isVisible() const { return isVisible_; }
    std::optional<Point> lastPoint() const { return lastPoint_; }
    std::optional<Rect> lastHighlightedRect() const { return lastHighlightedRect_; }

private:
    struct Pulse {
        AgentCursorOverlayGeometry::PulseStyle style;
        std::chrono::steady_clock::time_point started;
    };

    // The badge at the point, without drawing yet; a running pulse moves along.
    void placeBadge(Point at);
    AgentCursorOverlayScene scene() const;
    void present();
    void scheduleIdleHide();
    void schedulePulseFrame();
    // Posts work that runs only while the controller exists and `generation` is still current.
    using Generation = std::uint64_t AgentCursorOverlayController::*;
    void postAfter(std::chrono::milliseconds delay, Generation generation, void (AgentCursorOverlayController::*work)());
    void pulseFrameDue();

    AgentCursorOverlaySurface& surface_;
    MainLoop& mainLoop_;
    Clock& clock_;
    double idleTimeout_;
    bool isVisible_ = false;
    std::optional<Point> lastPoint_;
    std::optional<Rect> lastHighlightedRect_;
    Rect panelFrame_;
    bool showsBadge_ = false;
    std::optional<Pulse> pulse_;
    std::optional<AgentCursorOverlayScene::Frame> highlight_;
    // Bumped to drop the pending idle hide or pulse frame.
    std::uint64_t idleHideGeneration_ = 0;
    std::uint64_t pulseGeneration_ = 0;
    std::shared_ptr<AgentCursorOverlayController*> self_;
};

} // namespace orvane
