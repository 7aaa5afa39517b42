#include "core/actions/action_argument_validation.hpp"
#include "core/actions/agent_cursor_overlay_geometry.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

namespace Geometry = AgentCursorOverlayGeometry;

TEST(AgentCursorOverlayGeometry, ThePointerPanelIsCentredOnThePointer)
{
    struct Case {
        Point pointer;
        Rect frame;
    };
    const Case cases[] = {
        {{500, 300}, {{440, 240}, {120, 120}}},
        {{0, 0}, {{-60, -60}, {120, 120}}},
        {{10.5, 1079.25}, {{-49.5, 1019.25}, {120, 120}}},
    };
    for (const auto& row : cases)
        EXPECT_EQ(Geometry::movePanelFrame(row.pointer), row.frame) << row.pointer.x << "," << row.pointer.y;
    EXPECT_EQ(Geometry::canvasCentre(), (Point{60, 60}));
}

TEST(AgentCursorOverlayGeometry, TheBadgeIsABlueArrowWhoseTipIsThePoint)
{
    const auto badge = Geometry::badge({60, 60});
    const std::array<Point, 4> path = {Point{60, 60}, Point{60, 78}, Point{65, 73}, Point{73, 73}};
    EXPECT_EQ(badge.path, path);
    EXPECT_EQ(badge.fill, (OverlayColor{0, 122.0 / 255, 1, 0.95}));
    EXPECT_EQ(badge.stroke, (OverlayColor{1, 1, 1, 0.95}));
    EXPECT_EQ(badge.lineWidth, 1.5);
}

TEST(AgentCursorOverlayGeometry, ThePulseTakesItsColourFromTheButtonAndItsWidthAndGrowthFromTheCount)
{
    struct Case {
        MouseButtonSelection button;
        int count;
        OverlayColor color;
        double lineWidth;
        double endScale;
    };
    const Case cases[] = {
        {MouseButtonSelection::left, 1, Geometry::systemBlue, 2.2, 2.2},
        {MouseButtonSelection::left, 2, Geometry::systemBlue, 3.0, 2.8},
        {MouseButtonSelection::right, 1, Geometry::systemPurple, 2.2, 2.2},
        {MouseButtonSelection::middle, 1, Geometry::systemTeal, 2.2, 2.2},
        {MouseButtonSelection::middle, 3, Geometry::systemTeal, 3.0, 2.8},
        {MouseButtonSelection::left, 0, Geometry::systemBlue, 2.2, 2.2},
    };
    for (const auto& row : cases) {
        const auto style = Geometry::pulseStyle(row.button, row.count);
        const auto shown = rawValue(row.button) + " ×" + std::to_string(row.count);
        EXPECT_EQ(style.color, Geometry::withAlpha(row.color, 0.9)) << shown;
        EXPECT_EQ(style.lineWidth, row.lineWidth) << shown;
        EXPECT_EQ(style.startScale, 0.6) << shown;
        EXPECT_EQ(style.endScale, row.endScale) << shown;
        EXPECT_EQ(style.startOpacity, 0.9) << shown;
        EXPECT_EQ(style.endOpacity, 0) << shown;
    }
    // The three accents differ from each other.
    EXPECT_NE(Geometry::systemBlue, Geometry::systemPurple);
    EXPECT_NE(Geometry::systemBlue, Geometry::systemTeal);
    EXPECT_NE(Geometry::systemPurple, Geometry::systemTeal);
}

TEST(AgentCursorOverlayGeometry, EaseOutStartsFastAndEndsAtRest)
{
    struct Case {
        double progress;
        double eased;
    };
    // Values of the cubic Bézier with control points (0, 0), (0.58, 1).
    const Case cases[] = {
        {-1, 0},
        {0, 0},
        {0.25, 0.3781},
        {0.5, 0.6846},
        {0.75, 0.9065},
        {1, 1},
        {2, 1},
    };
    for (const auto& row : cases)
        EXPECT_NEAR(Geometry::easeOut(row.progress), row.eased, 1e-3) << row.progress;
    double previous = 0;
    for (int step = 1; step <= 100; ++step) {
        const double eased = Geometry::easeOut(step / 100.0);
        EXPECT_GT(eased, previous) << step;
        previous = eased;
    }
}

TEST(AgentCursorOverlayGeometry, ThePulseGrowsAndFadesOverItsDurationAndHoldsItsEndState)
{
    const auto single = Geometry::pulseStyle(MouseButtonSelection::left, 1);
    const auto twice = Geometry::pulseStyle(MouseButtonSelection::left, 2);
    struct Case {
        const Geometry::PulseStyle* style;
        double elapsed;
        double scale;
        double opacity;
    };
    const Case cases[] = {
        {&single, 0, 0.6, 0.9},
        {&single, 0.175, 0.6 + 1.6 * 0.6846, 0.9 * (1 - 0.6846)},
        {&single, 0.35, 2.2, 0},
        {&single, 5, 2.2, 0},
        {&twice, 0, 0.6, 0.9},
        {&twice, 0.35, 2.8, 0},
    };
    for (const auto& row : cases) {
        const auto frame = Geometry::pulseFrame(*row.style, row.elapsed);
        EXPECT_NEAR(frame.scale, row.scale, 2e-3) << row.elapsed;
        EXPECT_NEAR(frame.opacity, row.opacity, 2e-3) << row.elapsed;
    }
    // The ring scales its radius and its line as one shape, and fades its stroke.
    const auto start = Geometry::pulseRing(twice, 0, {60, 60});
    EXPECT_EQ(start.centre, (Point{60, 60}));
    EXPECT_NEAR(start.radius, 6, 1e-9);
    EXPECT_NEAR(start.lineWidth, 1.8, 1e-9);
    EXPECT_NEAR(start.stroke.alpha, 0.81, 1e-9);
    const auto end = Geometry::pulseRing(twice, 0.35, {60, 60});
    EXPECT_NEAR(end.radius, 28, 1e-9);
    EXPECT_NEAR(end.lineWidth, 8.4, 1e-9);
    EXPECT_EQ(end.stroke.alpha, 0);
    // The widest ring still fits inside the pointer panel.
    EXPECT_LE(end.radius + end.lineWidth / 2, Geometry::overlayCanvasSize / 2);
}

TEST(AgentCursorOverlayGeometry, AHighlightFramesTheRectangleInsideAPanelGrownBySixPoints)
{
    struct Case {
        Rect rect;
        std::optional<Rect> panel;
        Rect frame;
    };
    const Case cases[] = {
        {{{200, 100}, {100, 40}}, Rect{{194, 94}, {112, 52}}, {{6, 6}, {100, 40}}},
        {{{0, 0}, {0.5, 0.5}}, Rect{{-6, -6}, {12.5, 12.5}}, {{6, 6}, {1, 1}}},
        {{{10, 10}, {0, 40}}, std::nullopt, {}},
        {{{10, 10}, {40, 0}}, std::nullopt, {}},
        {{{10, 10}, {-5, 40}}, std::nullopt, {}},
    };
    for (const auto& row : cases) {
        const auto panel = Geometry::highlightPanelFrame(row.rect);
        EXPECT_EQ(panel, row.panel) << row.rect.size.width << "×" << row.rect.size.height;
        if (!panel)
            continue;
        const auto frame = Geometry::highlightFrame(panel->size);
        EXPECT_EQ(frame.rect, row.frame);
        EXPECT_EQ(frame.cornerRadius, 6);
        EXPECT_EQ(frame.lineWidth, 2);
        EXPECT_EQ(frame.fill, Geometry::withAlpha(Geometry::systemBlue, 0.08));
        EXPECT_EQ(frame.stroke, Geometry::withAlpha(Geometry::systemBlue, 0.85));
    }
}

TEST(AgentCursorOverlayGeometry, TheIdleTimeHasAFloor)
{
    struct Case {
        double requested;
        double used;
    };
    const Case cases[] = {{1.2, 1.2}, {0.05, 0.05}, {0.01, 0.05}, {0, 0.05}, {-3, 0.05}, {10, 10}};
    for (const auto& row : cases)
        EXPECT_EQ(Geometry::idleTimeoutSeconds(row.requested), row.used) << row.requested;
}

} // namespace
} // namespace orvane
