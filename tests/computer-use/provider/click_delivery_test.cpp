// Clicks on the scripted desktop: the accessibility steps, background and foreground delivery,
// the recipient fence and the errors, with a prepared pre-action snapshot.

#include "core/actions/click_delivery.hpp"
#include "action_desktop_fixture.hpp"

namespace orvane {
namespace {

using testing::editorPid;
using testing::editorWindow;
using testing::otherPid;

class ClickDeliveryTest : public testing::ActionDesktopTest {
protected:
    DeliveryOutcome click(JSONParams params) { return run(ClickDelivery::click, std::move(params)); }
    std::string clickError(JSONParams params) { return runError(ClickDelivery::click, std::move(params)); }
    // The sleeps on the scripted clock after the first `count`.
    std::vector<std::chrono::milliseconds> sleepsSince(std::size_t count) const
    {
        const auto all = clock_.sleeps();
        return {all.begin() + static_cast<std::ptrdiff_t>(std::min(count, all.size())), all.end()};
    }
};

TEST_F(ClickDeliveryTest, AccessibilityStepPerformsTheFirstOfferedActionAndWatchesTheDigest)
{
    accessibility_.onAction(accessibility_.element("menu"), "AXShowMenu",
        [this] { accessibility_.setAttribute(accessibility_.element("menu"), "AXTitle", "Menu (open)"); });
    const auto rightClick = click({{"elementIndex", 1}, {"mouseButton", "right"}});
    EXPECT_EQ(rightClick,
        (DeliveryOutcome{DeliveryPath::accessibility, ActionEffect::confirmed,
            DeliveryEffectDetail{"action", "AXShowMenu", std::nullopt, true, std::nullopt}, std::nullopt, "AXShowMenu"}));
    EXPECT_EQ(perceptionTargetAllowed(), true);

    const auto leftClick = click({{"elementIndex", 2}});
    EXPECT_EQ(leftClick,
        (DeliveryOutcome{DeliveryPath::accessibility, ActionEffect::unverifiable,
            DeliveryEffectDetail{"action", "AXConfirm", std::nullopt, false, "ax_action_no_observable_change"}, std::nullopt, "AXConfirm"}));
    EXPECT_EQ(accessibility_.calls(accessibility_.element("confirm"), ScriptedAccessibility::Call::performAction, "AXConfirm"), 1);

    const auto select = click({{"elementIndex", 3}});
    EXPECT_EQ(select.actionName, "AXSelected");
    EXPECT_EQ(accessibility_.setValues(accessibility_.element("row")),
        (std::vector<std::pair<std::string, AccessibilityValue>>{{"AXSelected", true}}));
    EXPECT_TRUE(events_.posted().empty());
}

TEST_F(ClickDeliveryTest, BackgroundClickPostsToTheProcessAndReportsTheEffect)
{
    const auto unverified = click({{"x", 10}, {"y", 20}, {"delivery", "background"}, {"modifiers", "shift"}});
    EXPECT_EQ(unverified,
        (DeliveryOutcome{DeliveryPath::backgroundNative, ActionEffect::unverifiable,
            DeliveryEffectDetail{.treeChanged = false, .reason = "background_click_unverified"},
            DeliveryEscalation::foreground("macos_view_requires_key_window")}));
    EXPECT_EQ(postedTrace(), (std::vector<std::string>{"5/0@110,70→100", "1/1@110,70→100", "2/1@110,70→100"}));
    for (const auto& posted : events_.posted()) {
        EXPECT_EQ(posted.event.flags, EventFlags::shift);
        EXPECT_EQ(posted.event.integerField(EventField::windowUnderMousePointer), editorWindow);
    }

    events_.clearPosted();
    changeTreeOnPost(MouseEventType::rightMouseUp);
    // A modified click skips the accessibility step even on an element that offers an action.
    const auto confirmed = click({{"elementIndex", 1}, {"mouseButton", "right"}, {"modifiers", "cmd"}});
    EXPECT_EQ(confirmed,
        (DeliveryOutcome{DeliveryPath::backgroundNative, ActionEffect::confirmed, DeliveryEffectDetail{.treeChanged = true}}));
    EXPECT_EQ(postedTrace(), (std::vector<std::string>{"5/0@160,80→100", "3/1@160,80→100", "4/1@160,80→100"}));
}

TEST_F(ClickDeliveryTest, BackgroundModeRefusesAnElementWithoutFrameAndPostsNothing)
{
    EXPECT_EQ(click({{"elementIndex", 4}, {"delivery", "background"}}),
        (DeliveryOutcome{DeliveryPath::backgroundNative, ActionEffect::refused,
            DeliveryEffectDetail{.treeChanged = false, .reason = "action requires foreground focus and cannot run in background delivery mode"},
            DeliveryEscalation::foreground("macos_view_requires_key_window")}));
    EXPECT_TRUE(events_.posted().empty());
    EXPECT_EQ(clickError({{"elementIndex", 4}}), "element_not_clickable: element 4 has no clickable frame");
}

TEST_F(ClickDeliveryTest, ForegroundClickPostsGloballyWithClickStates)
{
    changeTreeOnPost(MouseEventType::leftMouseUp);
    const auto outcome = click({{"x", 10}, {"y", 20}, {"delivery", "foreground"}, {"clickCount", 3}});
    EXPECT_EQ(outcome, (DeliveryOutcome{DeliveryPath::synthetic, ActionEffect::confirmed, DeliveryEffectDetail{.treeChanged = true}}));
    EXPECT_EQ(postedTrace(),
        (std::vector<std::string>{"5/0@110,70→global", "1/1@110,70→global", "2/1@110,70→global", "1/2@110,70→global", "2/2@110,70→global",
            "1/3@110,70→global", "2/3@110,70→global"}));

    events_.setReaction({});
    const auto onElement = click({{"elementIndex", 2}, {"delivery", "foreground"}});
    EXPECT_EQ(onElement,
        (DeliveryOutcome{DeliveryPath::synthetic, ActionEffect::unverifiable,
            DeliveryEffectDetail{.treeChanged = false, .reason = "synthetic_input"}, std::nullopt, std::nullopt, "actionUnsupported"}));
}

// The element moved after the observation the click starts from (a box scrolled inside a page says
// nothing): the click goes where the element is now, not where the observation saw it.
TEST_F(ClickDeliveryTest, AForegroundClickOnAnElementGoesWhereTheElementIsNow)
{
    accessibility_.setAttribute(accessibility_.element("confirm"), "AXPosition", Point{120, 200});
    click({{"elementIndex", 2}, {"delivery", "foreground"}});
    ASSERT_FALSE(events_.posted().empty());
    EXPECT_EQ(postedTrace().front(), "5/0@160,210→global");
}

// The 50 ms pauses between a foreground click's events give a platform that routes posted events
// later the time to do it before the recipient is checked again. Where a post returns only after
// the window server routed the event, there is nothing to wait for: the same events are posted,
// the fence is still checked around every press, and no time passes.
TEST_F(ClickDeliveryTest, ForegroundClickPausesOnlyWhereAPostLeavesRoutingForLater)
{
    using namespace std::chrono_literals;
    struct Case {
        const char* name;
        PostCompletion completion;
        int clickCount;
        std::vector<std::chrono::milliseconds> sleeps;
    };
    const Case cases[] = {
        {"queued, one press", PostCompletion::queued, 1, {50ms, 50ms, 50ms}},
        {"queued, two presses", PostCompletion::queued, 2, {50ms, 50ms, 50ms, 50ms, 50ms}},
        {"routed by the server, one press", PostCompletion::routedByServer, 1, {}},
        {"routed by the server, two presses", PostCompletion::routedByServer, 2, {}},
    };
    for (const auto& test : cases) {
        events_.setPostCompletion(test.completion);
        events_.clearPosted();
        const auto slept = clock_.sleeps().size();
        accessibility_.setAttribute(accessibility_.element("window"), "AXTitle", "Doc");
        // The effect shows at once, so the effect wait sleeps no time either.
        changeTreeOnPost(MouseEventType::leftMouseUp);
        const auto outcome = click({{"x", 10}, {"y", 20}, {"delivery", "foreground"}, {"clickCount", test.clickCount}});
        EXPECT_EQ(outcome.effect, ActionEffect::confirmed) << test.name;
        EXPECT_EQ(events_.posted().size(), 1u + 2u * static_cast<unsigned>(test.clickCount)) << test.name;
        EXPECT_EQ(sleepsSince(slept), test.sleeps) << test.name;
    }

    // Without the pauses the fence still stops a click whose window lost the focus after a press.
    events_.setPostCompletion(PostCompletion::routedByServer);
    events_.clearPosted();
    events_.setReaction([this](const PostedEvent& posted) {
        if (posted.event.mouseType == MouseEventType::leftMouseUp)
            accessibility_.setFocusedApplication(otherPid);
    });
    EXPECT_EQ(clickError({{"x", 10}, {"y", 20}, {"delivery", "foreground"}, {"clickCount", 2}}),
        "window_not_focused: coordinate click aborted because target pid 100 window 7 is no longer the focused topmost recipient "
        "(current: pid 200 window 9); 1 press(es) may already have been delivered; run get-app-state and verify state before "
        "retrying");
    EXPECT_EQ(events_.posted().size(), 3u);
}

// The wait for a click's effect probes again as soon as the application announces a change, and
// on the poll's schedule (every 20 ms) when it announces none. Here the effect lands while the
// first probe after the click is reading, too late for that probe to see it.
TEST_F(ClickDeliveryTest, EffectWaitProbesAgainWhenTheApplicationAnnouncesAChange)
{
    using namespace std::chrono_literals;
    struct Case {
        const char* name;
        bool announces;
        std::vector<std::chrono::milliseconds> sleeps;
    };
    const Case cases[] = {
        {"announced", true, {}},
        {"not announced", false, {20ms}},
    };
    bool clicked = false;
    bool changed = false;
    events_.setPostCompletion(PostCompletion::routedByServer);
    events_.setReaction([&](const PostedEvent& posted) { clicked = clicked || posted.event.mouseType == MouseEventType::leftMouseUp; });
    // The digest reads the focused element, then the window's title: the focused element's title
    // changes as the window's is read, after the probe read it.
    const auto focused = accessibility_.element("confirm");
    accessibility_.setAttribute(app_, "AXFocusedUIElement", focused);
    accessibility_.onRead(accessibility_.element("window"), "AXTitle", [&] {
        if (clicked && !changed) {
            changed = true;
            accessibility_.setAttribute(focused, "AXTitle", "Confirmed");
        }
    });
    for (const auto& test : cases) {
        accessibility_.setAnnouncesChanges(test.announces);
        accessibility_.setAttribute(focused, "AXTitle", "Confirm");
        clicked = changed = false;
        const auto slept = clock_.sleeps().size();
        const auto outcome = click({{"x", 10}, {"y", 20}, {"delivery", "foreground"}});
        EXPECT_EQ(outcome, (DeliveryOutcome{DeliveryPath::synthetic, ActionEffect::confirmed, DeliveryEffectDetail{.treeChanged = true}}))
            << test.name;
        EXPECT_TRUE(changed) << test.name;
        EXPECT_EQ(sleepsSince(slept), test.sleeps) << test.name;
    }
}

// A left click into the text that holds the focus places its caret and changes nothing the digest
// reads: the effect wait ends once the caret stands where the click puts it, and the outcome is
// what waiting out the bound gives (unverifiable) unless the digest shows a change. Anything else
// leaves the wait to its bound (two probe intervals).
TEST_F(ClickDeliveryTest, EffectWaitEndsOnceTheFocusedTextsCaretIsWhereTheClickPutsIt)
{
    using namespace std::chrono_literals;
    const std::vector<std::chrono::milliseconds> bound = {20ms, 20ms};
    struct Case {
        const char* name;
        // The focused element's role.
        const char* focusedRole = "AXTextArea";
        const char* button = "left";
        // The click point (window coordinates); the text spans (20, 110) to (220, 210).
        int x = 60;
        int y = 150;
        // The focused text's caret or selection before the click, and after the press.
        AccessibilityRange before{2, 0};
        std::optional<AccessibilityRange> afterPress = AccessibilityRange{5, 0};
        // The character at the point; none when the text cannot tell.
        std::optional<AccessibilityRange> atPoint = AccessibilityRange{5, 1};
        bool digestChanges = false;
        ActionEffect effect = ActionEffect::unverifiable;
        std::vector<std::chrono::milliseconds> sleeps = {};
    };
    const Case cases[] = {
        {.name = "the press put the caret before the character clicked"},
        {.name = "the press put the caret after it", .afterPress = AccessibilityRange{6, 0}},
        {.name = "the caret stood there already", .before = {5, 0}, .afterPress = std::nullopt},
        {.name = "a text field", .focusedRole = "AXTextField"},
        {.name = "the digest changed as well", .digestChanges = true, .effect = ActionEffect::confirmed},
        {.name = "the caret stayed elsewhere", .afterPress = std::nullopt, .sleeps = bound},
        {.name = "a selection", .afterPress = AccessibilityRange{5, 3}, .sleeps = bound},
        {.name = "the focused element is no text", .focusedRole = "AXList", .sleeps = bound},
        {.name = "the point is outside the focused text", .x = 300, .y = 150, .sleeps = bound},
        {.name = "a right click", .button = "right", .sleeps = bound},
        {.name = "the text cannot tell the character at the point", .atPoint = std::nullopt, .sleeps = bound},
    };
    const auto text = accessibility_.element("list");
    events_.setPostCompletion(PostCompletion::routedByServer);
    accessibility_.setAttribute(app_, "AXFocusedUIElement", text);
    for (const auto& test : cases) {
        accessibility_.setAttribute(text, "AXRole", test.focusedRole);
        accessibility_.setAttribute(text, "AXSelectedTextRange", test.before);
        if (test.atPoint)
            accessibility_.setAttribute(text, "AXRangeForPosition", *test.atPoint);
        else
            accessibility_.removeAttribute(text, "AXRangeForPosition");
        accessibility_.setAttribute(accessibility_.element("window"), "AXTitle", "Doc");
        events_.setReaction([&](const PostedEvent& posted) {
            if (posted.event.mouseType != MouseEventType::leftMouseDown && posted.event.mouseType != MouseEventType::rightMouseDown)
                return;
            if (test.afterPress)
                accessibility_.setAttribute(text, "AXSelectedTextRange", *test.afterPress);
            if (test.digestChanges)
                accessibility_.setAttribute(accessibility_.element("window"), "AXTitle", "Doc (edited)");
        });
        const auto slept = clock_.sleeps().size();
        const auto outcome = click({{"x", test.x}, {"y", test.y}, {"delivery", "foreground"}, {"mouseButton", test.button}});
        EXPECT_EQ(outcome.deliveryPath, DeliveryPath::synthetic) << test.name;
        EXPECT_EQ(outcome.effect, test.effect) << test.name;
        if (test.effect == ActionEffect::unverifiable) {
            EXPECT_EQ(outcome.effectDetail, (DeliveryEffectDetail{.treeChanged = false, .reason = "synthetic_input"})) << test.name;
        }
        EXPECT_EQ(sleepsSince(slept), test.sleeps) << test.name;
    }
}

TEST_F(ClickDeliveryTest, FenceAbortsWhenAnotherApplicationTakesFocus)
{
    struct Case {
        const char* name;
        int stealAfterType;
        int clickCount;
        std::string error;
    };
    const Case cases[] = {
        {"before the first press", MouseEventType::mouseMoved, 1,
            "window_not_focused: coordinate click aborted because target pid 100 window 7 is no longer the focused topmost recipient "
            "(current: pid 200 window 9); bring the target window forward, run get-app-state again, and retry"},
        {"after the first press of a double click", MouseEventType::leftMouseUp, 2,
            "window_not_focused: coordinate click aborted because target pid 100 window 7 is no longer the focused topmost recipient "
            "(current: pid 200 window 9); 1 press(es) may already have been delivered; run get-app-state and verify state before "
            "retrying"},
    };
    for (const auto& test : cases) {
        accessibility_.setFocusedApplication(editorPid);
        events_.clearPosted();
        events_.setReaction([this, type = test.stealAfterType](const PostedEvent& posted) {
            if (posted.event.mouseType == type)
                accessibility_.setFocusedApplication(otherPid);
        });
        EXPECT_EQ(clickError({{"x", 10}, {"y", 20}, {"delivery", "foreground"}, {"clickCount", test.clickCount}}), test.error) << test.name;
    }
}

TEST_F(ClickDeliveryTest, RejectsBadArgumentsBeforeDelivering)
{
    const std::pair<JSONParams, std::string> cases[] = {
        {{{"x", 1}, {"y", 1}, {"clickCount", 4}}, "invalid_argument: clickCount must be at most 3"},
        {{{"x", 1}, {"y", 1}, {"modifiers", "cmd++shift"}}, "invalid_argument: click modifiers require modifier keys only"},
        {{{"targetSource", "perception"}, {"targetBounds", JSONValue::Object{{"x", 1}, {"y", 1}, {"w", 0}, {"h", 4}}}},
            "invalid_argument: perception click requires valid targetBounds"},
        {{{"elementIndex", 99}},
            "element_not_found: element 99 is not in the current cached snapshot for Editor; run get-app-state again and use a fresh "
            "element index"},
    };
    for (const auto& [params, error] : cases)
        EXPECT_EQ(clickError(params), error);
    EXPECT_TRUE(events_.posted().empty());
}

TEST_F(ClickDeliveryTest, PerceptionTargetClicksTheCentreOfItsBounds)
{
    click({{"targetSource", "perception"}, {"targetBounds", JSONValue::Object{{"x", 10}, {"y", 10}, {"w", 20}, {"h", 20}}},
        {"delivery", "background"}});
    EXPECT_EQ(postedTrace().front(), "5/0@120,70→100");
}

} // namespace
} // namespace orvane
