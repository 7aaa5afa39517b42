// The cursor overlay's rules on virtual time: what each call shows, the pulse's frames on the
// main loop, and the idle hide after the last show.

#include "core/actions/agent_cursor_overlay_controller.hpp"
#include "scripted/scripted_clock.hpp"
#include "scripted/scripted_main_loop.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

using namespace std::chrono_literals;
namespace Geometry = AgentCursorOverlayGeometry;

class RecordingSurface final : public AgentCursorOverlaySurface {
public:
    void present(const AgentCursorOverlayScene& scene) override
    {
        scenes.push_back(scene);
        shown = true;
    }
    void hide() override
    {
        ++hides;
        shown = false;
    }

    std::vector<AgentCursorOverlayScene> scenes;
    int hides = 0;
    bool shown = false;
};

class AgentCursorOverlayControllerTest : public ::testing::Test {
protected:
    // Virtual time for both the loop's timers and the animation clock.
    void advance(std::chrono::milliseconds duration)
    {
        for (auto step = 0ms; step < duration; step += 1ms) {
            clock_.advance(1ms);
            loop_.advance(1ms);
            loop_.runPending();
        }
    }
    const AgentCursorOverlayScene& lastScene() const { return surface_.scenes.back(); }

    RecordingSurface surface_;
    ScriptedMainLoop loop_;
    ScriptedClock clock_;
    AgentCursorOverlayController overlay_{surface_, loop_, clock_};
};

TEST_F(AgentCursorOverlayControllerTest, AMoveShowsTheBadgeAroundThePointAndHidesAfterTheIdleTime)
{
    overlay_.showMove({500, 300});
    ASSERT_EQ(surface_.scenes.size(), 1U);
    EXPECT_EQ(lastScene().panelFrame, (Rect{{440, 240}, {120, 120}}));
    EXPECT_EQ(lastScene().badge, Geometry::badge({60, 60}));
    EXPECT_FALSE(lastScene().pulse);
    EXPECT_FALSE(lastScene().highlight);
    EXPECT_TRUE(overlay_.isVisible());
    EXPECT_EQ(overlay_.lastPoint(), (Point{500, 300}));

    advance(1199ms);
    EXPECT_TRUE(surface_.shown);
    advance(1ms);
    EXPECT_FALSE(surface_.shown);
    EXPECT_FALSE(overlay_.isVisible());
    EXPECT_EQ(surface_.hides, 1);
    advance(5s);
    EXPECT_EQ(surface_.hides, 1);
}

TEST_F(AgentCursorOverlayControllerTest, EachShowPushesTheIdleHideBackToAfterTheLastOne)
{
    overlay_.showMove({10, 10});
    advance(500ms);
    overlay_.showClick({20, 20}, MouseButtonSelection::left, 1);
    advance(1000ms);
    EXPECT_TRUE(surface_.shown) << "hidden 1.2 s after the first show, not the last";
    overlay_.highlightRect({{0, 0}, {50, 50}});
    advance(1199ms);
    EXPECT_TRUE(surface_.shown);
    advance(1ms);
    EXPECT_FALSE(surface_.shown);
    EXPECT_EQ(surface_.hides, 1);
}

TEST_F(AgentCursorOverlayControllerTest, AClickPulsesInFramesOnTheMainLoopAndRestsInvisibleAtTheEnd)
{
    overlay_.showClick({500, 300}, MouseButtonSelection::right, 2);
    ASSERT_FALSE(surface_.scenes.empty());
    const auto style = Geometry::pulseStyle(MouseButtonSelection::right, 2);
    EXPECT_EQ(lastScene().badge, Geometry::badge({60, 60}));
    EXPECT_EQ(lastScene().pulse, Geometry::pulseRing(style, 0, {60, 60}));

    advance(1000ms);
    // Frames about every 16 ms for 0.35 s, then none.
    std::vector<double> radii;
    for (const auto& scene : surface_.scenes) {
        ASSERT_TRUE(scene.pulse);
        radii.push_back(scene.pulse->radius);
    }
    EXPECT_GE(radii.size(), 20U);
    EXPECT_LE(radii.size(), 25U);
    EXPECT_TRUE(std::is_sorted(radii.begin(), radii.end()));
    EXPECT_EQ(lastScene().pulse, Geometry::pulseRing(style, 0.35, {60, 60}));
    EXPECT_EQ(lastScene().pulse->stroke.alpha, 0);
    EXPECT_TRUE(lastScene().badge) << "the badge stays while the ring rests";
}

TEST_F(AgentCursorOverlayControllerTest, ANewClickRestartsThePulseAndAMoveKeepsTheRingRunning)
{
    overlay_.showClick({100, 100}, MouseButtonSelection::left, 1);
    advance(200ms);
    overlay_.showClick({300, 100}, MouseButtonSelection::middle, 1);
    EXPECT_EQ(lastScene().panelFrame.origin, (Point{240, 40}));
    EXPECT_EQ(lastScene().pulse, Geometry::pulseRing(Geometry::pulseStyle(MouseButtonSelection::middle, 1), 0, {60, 60}));
    const auto framesBefore = surface_.scenes.size();
    advance(100ms);
    // One chain of frames, not two: about 100 / 16 frames.
    EXPECT_LE(surface_.scenes.size() - framesBefore, 7U);
    overlay_.showMove({400, 400});
    ASSERT_TRUE(lastScene().pulse);
    EXPECT_EQ(lastScene().pulse->stroke.red, Geometry::systemTeal.red);
}

TEST_F(AgentCursorOverlayControllerTest, AHighlightReplacesTheBadgeAndPulseAndARectangleWithoutAreaIsIgnored)
{
    overlay_.showClick({100, 100}, MouseButtonSelection::left, 1);
    overlay_.highlightRect({{200, 100}, {100, 40}});
    EXPECT_EQ(lastScene().panelFrame, (Rect{{194, 94}, {112, 52}}));
    EXPECT_EQ(lastScene().highlight, Geometry::highlightFrame({112, 52}));
    EXPECT_FALSE(lastScene().badge);
    EXPECT_FALSE(lastScene().pulse);
    EXPECT_EQ(overlay_.lastHighlightedRect(), (Rect{{200, 100}, {100, 40}}));
    const auto frames = surface_.scenes.size();
    advance(500ms);
    EXPECT_EQ(surface_.scenes.size(), frames) << "the stopped pulse drew no more frames";

    overlay_.highlightRect({{0, 0}, {0, 40}});
    EXPECT_EQ(surface_.scenes.size(), frames);
    EXPECT_EQ(overlay_.lastHighlightedRect(), (Rect{{200, 100}, {100, 40}}));
    // Nor does it keep the overlay up.
    advance(700ms);
    EXPECT_FALSE(surface_.shown);

    overlay_.showMove({50, 50});
    EXPECT_FALSE(lastScene().highlight);
}

TEST_F(AgentCursorOverlayControllerTest, HideNowClearsEverythingAndCancelsPendingWork)
{
    overlay_.showClick({100, 100}, MouseButtonSelection::left, 1);
    overlay_.hideNow();
    EXPECT_FALSE(surface_.shown);
    EXPECT_FALSE(overlay_.isVisible());
    const auto frames = surface_.scenes.size();
    advance(2s);
    EXPECT_EQ(surface_.scenes.size(), frames) << "no pulse frame after the hide";
    EXPECT_EQ(surface_.hides, 1) << "no idle hide after the hide";
    overlay_.showMove({10, 10});
    EXPECT_FALSE(lastScene().pulse);
    EXPECT_TRUE(overlay_.isVisible());
}

TEST_F(AgentCursorOverlayControllerTest, WorkLeftOnTheLoopDoesNothingOnceTheOverlayIsGone)
{
    RecordingSurface surface;
    {
        AgentCursorOverlayController overlay(surface, loop_, clock_);
        overlay.showClick({100, 100}, MouseButtonSelection::left, 1);
    }
    const auto frames = surface.scenes.size();
    advance(2s);
    EXPECT_EQ(surface.scenes.size(), frames);
    EXPECT_EQ(surface.hides, 0);
}

TEST_F(AgentCursorOverlayControllerTest, TheIdleTimeIsAtLeastFiftyMilliseconds)
{
    RecordingSurface surface;
    AgentCursorOverlayController overlay(surface, loop_, clock_, 0.001);
    EXPECT_EQ(overlay.idleTimeout(), 0.05);
    overlay.showMove({1, 1});
    advance(49ms);
    EXPECT_TRUE(surface.shown);
    advance(1ms);
    EXPECT_FALSE(surface.shown);
}

} // namespace
} // namespace orvane
