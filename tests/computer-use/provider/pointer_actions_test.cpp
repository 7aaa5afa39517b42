// Pointer motion, drags and scrolls on the scripted desktop.

#include "core/actions/click_delivery.hpp"
#include "core/actions/drag_delivery.hpp"
#include "core/actions/move_cursor.hpp"
#include "core/actions/scroll_delivery.hpp"
#include "action_desktop_fixture.hpp"

namespace orvane {
namespace {

using testing::editorPid;
using testing::otherPid;

class PointerActionsTest : public testing::ActionDesktopTest {};

TEST_F(PointerActionsTest, MoveCursorMovesTheRealPointerOnlyWhenTheWindowIsInFrontOrForegroundIsAsked)
{
    struct Case {
        const char* name;
        std::string delivery;
        bool targetFocused;
        std::vector<std::string> trace;
        DeliveryPath path;
        std::string reason;
    };
    const Case cases[] = {
        {"auto, focused", "auto", true, {"5/0@110,70→global"}, DeliveryPath::synthetic, "synthetic_cursor_move"},
        {"auto, another app focused", "auto", false, {"5/0@110,70→100"}, DeliveryPath::backgroundNative, "background_cursor_move"},
        {"background", "background", true, {"5/0@110,70→100"}, DeliveryPath::backgroundNative, "background_cursor_move"},
        {"foreground", "foreground", false, {"5/0@110,70→global"}, DeliveryPath::synthetic, "synthetic_cursor_move"},
    };
    for (const auto& test : cases) {
        events_.clearPosted();
        accessibility_.setFocusedApplication(test.targetFocused ? editorPid : otherPid);
        const auto outcome = run(MoveCursor::moveCursor, {{"x", 10}, {"y", 20}, {"delivery", test.delivery}});
        EXPECT_EQ(outcome,
            (DeliveryOutcome{test.path, ActionEffect::unverifiable, DeliveryEffectDetail{.treeChanged = false, .reason = test.reason},
                std::nullopt, "moveCursor"}))
            << test.name;
        EXPECT_EQ(postedTrace(), test.trace) << test.name;
    }
    EXPECT_EQ(perceptionTargetAllowed(), true);
    EXPECT_EQ(runError(MoveCursor::moveCursor, {{"elementIndex", 4}}), "element_not_clickable: element 4 has no frame");
}

TEST_F(PointerActionsTest, MoveCursorShowsTheMoveOnTheOverlayUnlessTurnedOff)
{
    run(MoveCursor::moveCursor, {{"elementIndex", 1}});
    run(MoveCursor::moveCursor, {{"x", 1}, {"y", 2}, {"overlay", false}});
    run(MoveCursor::moveCursor, {{"x", 3}, {"y", 4}, {"overlay", "no"}});
    mainLoop_.runPending();
    EXPECT_EQ(overlay_.calls(), (std::vector<std::string>{"move 160,80", "move 103,54"}));
}

TEST_F(PointerActionsTest, BackgroundDragPostsEightStepsAndIsNotRetriedInTheForeground)
{
    const auto outcome = run(DragDelivery::drag, {{"fromX", 0}, {"fromY", 0}, {"toX", 80}, {"toY", 40}});
    EXPECT_EQ(outcome,
        (DeliveryOutcome{DeliveryPath::backgroundNative, ActionEffect::unverifiable,
            DeliveryEffectDetail{.treeChanged = false, .reason = "background_drag_unverified"},
            DeliveryEscalation::foreground("macos_view_requires_key_window")}));
    const auto trace = postedTrace();
    ASSERT_EQ(trace.size(), 11u);
    EXPECT_EQ(trace.front(), "5/0@100,50→100");
    EXPECT_EQ(trace[2], "6/0@110,55→100");
    EXPECT_EQ(trace.back(), "2/0@180,90→100");
    EXPECT_EQ(perceptionTargetAllowed(), false);
}

TEST_F(PointerActionsTest, DragFallsToTheForegroundWhenBackgroundEventsCannotBeMade)
{
    events_.failSources({EventSourceState::privateState});
    changeTreeOnPost(MouseEventType::leftMouseUp);
    const auto outcome = run(DragDelivery::drag, {{"fromElementIndex", 1}, {"toElementIndex", 2}});
    EXPECT_EQ(outcome, (DeliveryOutcome{DeliveryPath::synthetic, ActionEffect::confirmed, DeliveryEffectDetail{.treeChanged = true}}));
    EXPECT_EQ(postedTrace(),
        (std::vector<std::string>{"5/0@160,80→global", "1/0@160,80→global", "6/0@160,83→global", "6/0@160,86→global", "6/0@160,89→global",
            "6/0@160,92→global", "6/0@160,95→global", "6/0@160,98→global", "6/0@160,101→global", "6/0@160,104→global", "6/0@160,107→global",
            "6/0@160,110→global", "2/0@160,110→global"}));

    events_.clearPosted();
    EXPECT_EQ(run(DragDelivery::drag, {{"fromX", 0}, {"fromY", 0}, {"toX", 1}, {"toY", 1}, {"delivery", "background"}}),
        (DeliveryOutcome{DeliveryPath::backgroundNative, ActionEffect::refused,
            DeliveryEffectDetail{.treeChanged = false, .reason = "failed to construct isolated background drag event"},
            DeliveryEscalation::foreground("macos_view_requires_key_window")}));
    EXPECT_TRUE(events_.posted().empty());
}

TEST_F(PointerActionsTest, DragTargetsAndForegroundRecipientErrors)
{
    // One element index alone is ignored: the coordinates are required.
    EXPECT_EQ(runError(DragDelivery::drag, {{"fromElementIndex", 1}, {"toX", 1}, {"toY", 1}}), "invalid_argument: missing fromX");
    EXPECT_EQ(runError(DragDelivery::drag, {{"fromElementIndex", 1}, {"toElementIndex", 4}}), "element_not_found: drag element has no frame");
    // The other application keeps the focus through the window recovery.
    accessibility_.setFocusedApplication(otherPid);
    EXPECT_EQ(runError(DragDelivery::drag, {{"fromX", 0}, {"fromY", 0}, {"toX", 1}, {"toY", 1}, {"delivery", "foreground"}}),
        "window_not_focused: keyboard input requires the target Editor window to be focused; --restore-window was requested but the "
        "target is still not focused; bring it forward manually or check Accessibility permissions");
    EXPECT_TRUE(events_.posted().empty());
}

// Foreground pointer events at a point outside the target window would reach whatever lies
// there (here the other application's window): they are refused before any is posted.
TEST_F(PointerActionsTest, ForegroundPointerActionsOutsideTheWindowAreRefused)
{
    const std::string outside = "is outside the target window (400x300), where it would reach another window; use window-local "
                                "coordinates inside the window, or run get-app-state again";
    EXPECT_EQ(runError(DragDelivery::drag, {{"fromX", 550}, {"fromY", 10}, {"toX", 1}, {"toY", 1}, {"delivery", "foreground"}}),
        "invalid_argument: foreground drag at (550, 10) " + outside);
    // A drag may not end on another window either: it would drop there.
    EXPECT_EQ(runError(DragDelivery::drag, {{"fromX", 1}, {"fromY", 1}, {"toX", 400}, {"toY", 20}, {"delivery", "foreground"}}),
        "invalid_argument: foreground drag at (400, 20) " + outside);
    EXPECT_EQ(runError(ScrollDelivery::scroll, {{"x", -1}, {"y", 10}, {"direction", "down"}, {"delivery", "foreground"}}),
        "invalid_argument: foreground scroll at (-1, 10) " + outside);
    EXPECT_EQ(runError(ClickDelivery::click, {{"x", 20}, {"y", 300}, {"delivery", "foreground"}}),
        "invalid_argument: foreground click at (20, 300) " + outside);
    EXPECT_TRUE(events_.posted().empty());
    // Background events go to the target window whatever the point.
    EXPECT_NO_THROW(run(ClickDelivery::click, {{"x", 550}, {"y", 10}, {"delivery", "background"}}));
}

TEST_F(PointerActionsTest, ScrollLineCountsAndWheels)
{
    struct Case {
        double pages;
        std::int32_t lines;
    };
    for (const auto& [pages, lines] : {Case{1, 12}, Case{1.5, 18}, Case{0.01, 1}, Case{0.125, 2}, Case{178956970.0, 2147483640}})
        EXPECT_EQ(ScrollDelivery::scrollLineCount(pages), lines) << pages;
    EXPECT_THROW(ScrollDelivery::scrollLineCount(200000000), ProviderError);
    EXPECT_EQ(ScrollDelivery::wheelDeltas("up", 12), (ScrollDelivery::WheelDeltas{12, 0}));
    EXPECT_EQ(ScrollDelivery::wheelDeltas("down", 12), (ScrollDelivery::WheelDeltas{-12, 0}));
    EXPECT_EQ(ScrollDelivery::wheelDeltas("left", 12), (ScrollDelivery::WheelDeltas{0, 12}));
    EXPECT_EQ(ScrollDelivery::wheelDeltas("right", 12), (ScrollDelivery::WheelDeltas{0, -12}));
    EXPECT_EQ(ScrollDelivery::pageScrollAction("left"), "AXScrollLeftByPage");
}

TEST_F(PointerActionsTest, ScrollUsesThePageActionForWholePagesOnly)
{
    const auto list = accessibility_.element("list");
    const auto byAction = run(ScrollDelivery::scroll, {{"elementIndex", 5}, {"direction", "down"}, {"pages", 2}});
    EXPECT_EQ(byAction,
        (DeliveryOutcome{DeliveryPath::accessibility, ActionEffect::unverifiable,
            DeliveryEffectDetail{"scroll", "AXScrollDownByPage", std::nullopt, false, "ax_scroll_no_observable_change"}, std::nullopt,
            "AXScrollDownByPage"}));
    EXPECT_EQ(accessibility_.calls(list, ScriptedAccessibility::Call::performAction, "AXScrollDownByPage"), 2);
    EXPECT_TRUE(events_.posted().empty());

    const auto byEvent = run(ScrollDelivery::scroll, {{"elementIndex", 5}, {"direction", "down"}, {"pages", 1.5}});
    EXPECT_EQ(byEvent.deliveryPath, DeliveryPath::backgroundNative);
    const auto posted = events_.posted();
    ASSERT_EQ(posted.size(), 1u);
    const auto& wheel = posted.front().event;
    EXPECT_EQ(wheel.wheel1, -18);
    EXPECT_EQ(wheel.location, (Point{220, 210}));
}

TEST_F(PointerActionsTest, ScrollInTheBackgroundAndTheForeground)
{
    changeTreeOnPost(MouseEventType::mouseMoved); // scroll events keep the default mouse type
    EXPECT_EQ(run(ScrollDelivery::scroll, {{"x", 10}, {"y", 10}, {"direction", "right"}}),
        (DeliveryOutcome{DeliveryPath::backgroundNative, ActionEffect::confirmed,
            DeliveryEffectDetail{.property = "scroll", .treeChanged = true}}));

    events_.setReaction({});
    events_.clearPosted();
    EXPECT_EQ(run(ScrollDelivery::scroll, {{"elementIndex", 1}, {"direction", "up"}, {"delivery", "foreground"}}),
        (DeliveryOutcome{DeliveryPath::synthetic, ActionEffect::unverifiable,
            DeliveryEffectDetail{.property = "scroll", .treeChanged = false, .reason = "synthetic_scroll"}, std::nullopt, std::nullopt,
            "actionUnsupported"}));
    ASSERT_EQ(events_.posted().size(), 1u);
    EXPECT_EQ(events_.posted().front().pid, std::nullopt);
    EXPECT_EQ(events_.posted().front().event.wheel1, 12);

    events_.failScrollEvents(true);
    EXPECT_EQ(runError(ScrollDelivery::scroll, {{"x", 1}, {"y", 1}, {"direction", "up"}}),
        "accessibility_error: failed to create background scroll event");
    EXPECT_EQ(runError(ScrollDelivery::scroll, {{"x", 1}, {"y", 1}, {"direction", "up"}, {"pages", 200000000}}),
        "invalid_argument: pages is out of range");
    EXPECT_EQ(runError(ScrollDelivery::scroll, {{"x", 1}, {"y", 1}, {"direction", "Up"}}),
        "invalid_argument: unsupported scroll direction: Up");
    EXPECT_EQ(runError(ScrollDelivery::scroll, {{"elementIndex", 4}, {"direction", "up"}}),
        "element_not_found: element 4 has no scrollable frame");
}

} // namespace
} // namespace orvane
