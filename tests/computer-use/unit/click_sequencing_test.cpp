#include "core/actions/accessibility_click_delivery.hpp"
#include "core/actions/synthetic_mouse_click_delivery.hpp"

#include <gtest/gtest.h>

#include <deque>

namespace orvane {
namespace {

namespace Synthetic = SyntheticMouseClickDelivery;
using Synthetic::Recipient;
using Synthetic::RecipientObservation;
using Synthetic::Step;

TEST(AccessibilityClickDelivery, StepsPerButtonAndCount)
{
    using Ax = AccessibilityClickDelivery::Step;
    const std::vector<Ax> leftSingle{Ax::performing("AXPress"), Ax::performing("AXConfirm"), Ax::performing("AXOpen"),
        Ax::performing("AXPick"), Ax::performing("AXShowDefaultUI"), Ax::setSelectedTrue()};
    struct Case {
        MouseButtonSelection button;
        int clickCount;
        std::vector<Ax> steps;
    };
    const Case cases[] = {
        {MouseButtonSelection::left, 1, leftSingle},
        {MouseButtonSelection::left, 0, leftSingle},
        {MouseButtonSelection::left, 2, {Ax::performing("AXOpen")}},
        {MouseButtonSelection::left, 3, {Ax::performing("AXOpen")}},
        {MouseButtonSelection::right, 1, {Ax::performing("AXShowMenu")}},
        {MouseButtonSelection::right, 2, {}},
        {MouseButtonSelection::middle, 1, {}},
    };
    for (const auto& test : cases)
        EXPECT_EQ(AccessibilityClickDelivery::steps(test.button, test.clickCount), test.steps)
            << rawValue(test.button) << " " << test.clickCount;
}

TEST(AccessibilityClickDelivery, PerformStopsAtTheFirstStepThatWorks)
{
    std::vector<std::string> tried;
    const auto offering = [&](std::vector<std::string> offered) {
        return [&tried, offered](const std::string& action) {
            tried.push_back(action);
            return std::find(offered.begin(), offered.end(), action) != offered.end();
        };
    };
    EXPECT_EQ(AccessibilityClickDelivery::perform(MouseButtonSelection::left, 1, offering({"AXConfirm", "AXOpen"}), [] { return true; }),
        "AXConfirm");
    EXPECT_EQ(tried, (std::vector<std::string>{"AXPress", "AXConfirm"}));
    EXPECT_EQ(AccessibilityClickDelivery::perform(MouseButtonSelection::left, 1, offering({}), [] { return true; }), "AXSelected");
    EXPECT_EQ(AccessibilityClickDelivery::perform(MouseButtonSelection::left, 1, offering({}), [] { return false; }), std::nullopt);
    tried.clear();
    EXPECT_EQ(AccessibilityClickDelivery::perform(MouseButtonSelection::left, 2, offering({"AXOpen"}), [] { return true; }), "AXOpen");
    EXPECT_EQ(tried, std::vector<std::string>{"AXOpen"});
}

TEST(SyntheticMouseClickDelivery, StepsAndClickStates)
{
    EXPECT_EQ(Synthetic::steps(1), (std::vector<Step>{Step::move(), Step::buttonDown(1), Step::buttonUp(1)}));
    EXPECT_EQ(Synthetic::steps(5),
        (std::vector<Step>{Step::move(), Step::buttonDown(1), Step::buttonUp(1), Step::buttonDown(2), Step::buttonUp(2),
            Step::buttonDown(3), Step::buttonUp(3)}));
    EXPECT_EQ(Synthetic::clickState(Step::move()), 0);
    EXPECT_EQ(Synthetic::clickState(Step::buttonUp(2)), 2);
}

TEST(SyntheticMouseClickDelivery, TopmostRecipientSkipsTheHelperInvisibleAndEmptyWindows)
{
    const std::vector<Synthetic::WindowLayerEntry> windows{
        {42, 1, {{0, 0}, {500, 500}}, 1},   // the helper's overlay
        {7, 2, {{0, 0}, {500, 500}}, 0},    // transparent
        {8, 3, {{10, 10}, {0, 100}}, 1},    // no width
        {9, 4, {{100, 100}, {50, 50}}, 1},  // elsewhere
        {10, 5, {{0, 0}, {100, 100}}, 0.5}, // under the point
        {11, 6, {{0, 0}, {100, 100}}, 1},
    };
    EXPECT_EQ(Synthetic::topmostRecipientExcludingHelper({50, 50}, windows, 42), RecipientObservation::focused({10, 5}));
    // The right and bottom edges are outside.
    EXPECT_EQ(Synthetic::topmostRecipientExcludingHelper({100, 120}, windows, 42), RecipientObservation::focused({9, 4}));
    EXPECT_EQ(Synthetic::topmostRecipientExcludingHelper({600, 600}, windows, 42), RecipientObservation::dismissed());
}

// Runs deliver with the observations in order and records what was posted.
struct FenceRun {
    std::deque<RecipientObservation> observations;
    std::vector<std::string> trace;
    std::optional<Synthetic::FenceFailure> failure;

    void run(int clickCount, Recipient target)
    {
        const auto observe = [&] {
            trace.push_back("check");
            auto next = observations.front();
            if (observations.size() > 1)
                observations.pop_front();
            return next;
        };
        const auto makeEvent = [](const Step& step) {
            InputEvent event;
            event.mouseType = step.kind == Step::Kind::move ? 5 : step.kind == Step::Kind::buttonDown ? 1 : 2;
            event.integerFields[1] = Synthetic::clickState(step);
            return event;
        };
        const auto post = [&](const InputEvent& event) {
            trace.push_back(std::to_string(event.mouseType) + "/" + std::to_string(event.integerField(1)));
        };
        try {
            Synthetic::deliver(clickCount, target, observe, makeEvent, post, [](std::int64_t) {});
        } catch (const Synthetic::FenceFailure& caught) {
            failure = caught;
        }
    }
};

TEST(SyntheticMouseClickDelivery, FenceChecksTheRecipientAroundEveryPress)
{
    const Recipient target{100, 7};
    const auto onTarget = RecipientObservation::focused(target);
    const auto elsewhere = RecipientObservation::focused({200, 9});
    struct Case {
        const char* name;
        int clickCount;
        std::vector<RecipientObservation> observations;
        std::vector<std::string> trace;
        std::optional<int> deliveredPresses; // none = success
        std::optional<Recipient> actual;
    };
    const Case cases[] = {
        {"single click", 1, {onTarget}, {"5/0", "check", "1/1", "2/1", "check"}, std::nullopt, std::nullopt},
        {"triple click", 3, {onTarget},
            {"5/0", "check", "1/1", "2/1", "check", "check", "1/2", "2/2", "check", "check", "1/3", "2/3", "check"}, std::nullopt,
            std::nullopt},
        {"another window before the first press", 2, {elsewhere}, {"5/0", "check"}, 0, Recipient{200, 9}},
        {"no focused window before the first press", 1, {RecipientObservation::unavailable()}, {"5/0", "check"}, 0, std::nullopt},
        {"another window after the first press of a double click", 2, {onTarget, elsewhere}, {"5/0", "check", "1/1", "2/1", "check"}, 1,
            Recipient{200, 9}},
        {"the last release may dismiss what it clicked", 1, {onTarget, RecipientObservation::dismissed()},
            {"5/0", "check", "1/1", "2/1", "check"}, std::nullopt, std::nullopt},
        {"a dismissal before the last press fails", 2, {onTarget, RecipientObservation::dismissed()},
            {"5/0", "check", "1/1", "2/1", "check"}, 1, std::nullopt},
        {"an unreadable recipient after the last release fails", 1, {onTarget, RecipientObservation::unavailable()},
            {"5/0", "check", "1/1", "2/1", "check"}, 1, std::nullopt},
        {"losing focus between presses", 2, {onTarget, onTarget, RecipientObservation::unavailable()},
            {"5/0", "check", "1/1", "2/1", "check", "check"}, 1, std::nullopt},
    };
    for (const auto& test : cases) {
        FenceRun run;
        run.observations.assign(test.observations.begin(), test.observations.end());
        run.run(test.clickCount, target);
        EXPECT_EQ(run.trace, test.trace) << test.name;
        ASSERT_EQ(run.failure.has_value(), test.deliveredPresses.has_value()) << test.name;
        if (run.failure) {
            EXPECT_EQ(run.failure->deliveredPresses, *test.deliveredPresses) << test.name;
            EXPECT_EQ(run.failure->actual, test.actual) << test.name;
            EXPECT_EQ(run.failure->expected, target) << test.name;
        }
    }
}

} // namespace
} // namespace orvane
