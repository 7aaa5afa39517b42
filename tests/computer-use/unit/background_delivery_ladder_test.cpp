#include "core/actions/background_delivery_ladder.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace orvane {
namespace {

namespace Ladder = BackgroundDeliveryLadder;

// Records which rungs of the ladder ran.
struct Rungs {
    std::optional<DeliveryOutcome> accessibilityOutcome;
    std::optional<BackgroundNativeAttempt> backgroundAttempt;
    bool offerAccessibility = true;
    bool offerBackground = true;
    std::vector<std::string> ran;

    DeliveryOutcome execute(DeliveryMode mode)
    {
        Ladder::AccessibilityAttempt accessibility;
        if (offerAccessibility) {
            accessibility = [this] {
                ran.push_back("accessibility");
                return accessibilityOutcome;
            };
        }
        Ladder::BackgroundAttempt background;
        if (offerBackground) {
            background = [this] {
                ran.push_back("background");
                return backgroundAttempt;
            };
        }
        return Ladder::execute(mode, accessibility, background, [this] {
            ran.push_back("foreground");
            return DeliveryOutcome{DeliveryPath::synthetic, ActionEffect::confirmed};
        });
    }
};

const DeliveryOutcome foregroundOutcome{DeliveryPath::synthetic, ActionEffect::confirmed};

DeliveryOutcome backgroundOutcome(ActionEffect effect, std::string reason, std::string escalation)
{
    return {DeliveryPath::backgroundNative, effect, DeliveryEffectDetail{.treeChanged = false, .reason = std::move(reason)},
        DeliveryEscalation::foreground(std::move(escalation))};
}

TEST(BackgroundDeliveryLadder, ModesWalkTheRungsInOrder)
{
    const auto unverifiable = BackgroundNativeAttempt::deliveredUnverifiable("bg_unverified", "esc");
    const auto needsForeground = BackgroundNativeAttempt::requiresForeground("no_event", "esc");
    const auto refusedNoAttempt = backgroundOutcome(ActionEffect::refused,
        "action requires foreground focus and cannot run in background delivery mode", "macos_view_requires_key_window");
    struct Case {
        const char* name;
        DeliveryMode mode;
        std::optional<BackgroundNativeAttempt> attempt;
        bool offerBackground;
        std::vector<std::string> ran;
        DeliveryOutcome outcome;
    };
    const Case cases[] = {
        {"foreground runs only the foreground", DeliveryMode::foreground, unverifiable, true, {"foreground"}, foregroundOutcome},
        {"auto without background attempt goes to the foreground", DeliveryMode::automatic, std::nullopt, true,
            {"accessibility", "background", "foreground"}, foregroundOutcome},
        {"auto without background callback goes to the foreground", DeliveryMode::automatic, std::nullopt, false,
            {"accessibility", "foreground"}, foregroundOutcome},
        {"background without attempt is refused", DeliveryMode::background, std::nullopt, true, {"accessibility", "background"},
            refusedNoAttempt},
        {"auto keeps an unverifiable background delivery", DeliveryMode::automatic, unverifiable, true, {"accessibility", "background"},
            backgroundOutcome(ActionEffect::unverifiable, "bg_unverified", "esc")},
        {"background keeps an unverifiable background delivery", DeliveryMode::background, unverifiable, true,
            {"accessibility", "background"}, backgroundOutcome(ActionEffect::unverifiable, "bg_unverified", "esc")},
        {"auto turns requires-foreground into the foreground", DeliveryMode::automatic, needsForeground, true,
            {"accessibility", "background", "foreground"}, foregroundOutcome},
        {"background turns requires-foreground into a refusal", DeliveryMode::background, needsForeground, true,
            {"accessibility", "background"}, backgroundOutcome(ActionEffect::refused, "no_event", "esc")},
    };
    for (const auto& test : cases) {
        Rungs rungs;
        rungs.backgroundAttempt = test.attempt;
        rungs.offerBackground = test.offerBackground;
        EXPECT_EQ(rungs.execute(test.mode), test.outcome) << test.name;
        EXPECT_EQ(rungs.ran, test.ran) << test.name;
    }
}

TEST(BackgroundDeliveryLadder, AccessibilityOutcomeEndsTheLadderAndConfirmedBackgroundKeepsItsDetail)
{
    Rungs rungs;
    rungs.accessibilityOutcome = DeliveryOutcome{DeliveryPath::accessibility, ActionEffect::confirmed};
    EXPECT_EQ(rungs.execute(DeliveryMode::background), *rungs.accessibilityOutcome);
    EXPECT_EQ(rungs.ran, std::vector<std::string>{"accessibility"});

    Rungs confirmed;
    confirmed.backgroundAttempt = BackgroundNativeAttempt::confirmed({"scroll", std::nullopt, std::nullopt, true, std::nullopt});
    EXPECT_EQ(confirmed.execute(DeliveryMode::automatic),
        (DeliveryOutcome{DeliveryPath::backgroundNative, ActionEffect::confirmed,
            DeliveryEffectDetail{"scroll", std::nullopt, std::nullopt, true, std::nullopt}}));
}

TEST(BackgroundDeliveryLadder, DeliveredButUnconfirmedInputIsUnverifiableWithoutEscalationInEveryMode)
{
    const DeliveryEffectDetail detail{"focusedText", "+3=", "Hello3=", true, "focused_text_not_read_back"};
    for (const auto mode : {DeliveryMode::automatic, DeliveryMode::background}) {
        Rungs rungs;
        rungs.backgroundAttempt = BackgroundNativeAttempt::deliveredUnconfirmed(detail);
        DeliveryOutcome expected{DeliveryPath::backgroundNative, ActionEffect::unverifiable, detail};
        expected.treeChange = TreeChangeEvidence::notEvidence;
        EXPECT_EQ(rungs.execute(mode), expected);
        EXPECT_EQ(rungs.ran, (std::vector<std::string>{"accessibility", "background"}));
    }
}

TEST(BackgroundDeliveryLadder, CallbackErrorsPassThrough)
{
    EXPECT_THROW(Ladder::execute(
                     DeliveryMode::automatic, []() -> std::optional<DeliveryOutcome> { throw std::runtime_error("boom"); }, {},
                     [] { return foregroundOutcome; }),
        std::runtime_error);
}

TEST(BackgroundDeliveryLadder, ClassifiesPostedAttempts)
{
    const DeliveryEffectDetail confirmedDetail{.treeChanged = true};
    EXPECT_EQ(Ladder::classifyPostedBackgroundAttempt(false, true, "unposted", "unverified", "esc", confirmedDetail),
        BackgroundNativeAttempt::requiresForeground("unposted", "esc"));
    EXPECT_EQ(Ladder::classifyPostedBackgroundAttempt(true, true, "unposted", "unverified", "esc", confirmedDetail),
        BackgroundNativeAttempt::confirmed(confirmedDetail));
    EXPECT_EQ(Ladder::classifyPostedBackgroundAttempt(true, false, "unposted", "unverified", "esc", confirmedDetail),
        BackgroundNativeAttempt::deliveredUnverifiable("unverified", "esc"));
}

TEST(BackgroundDeliveryLadder, PollProbesAtOnceThenEveryIntervalUntilTheTimeout)
{
    struct Case {
        const char* name;
        int timeoutMs;
        int intervalMs;
        int trueFromProbe; // 0-based probe index that first answers true; -1 never
        bool result;
        std::vector<int> sleeps;
    };
    const Case cases[] = {
        {"true at once sleeps never", 40, 20, 0, true, {}},
        {"never true probes at 0, 20 and 40", 40, 20, -1, false, {20, 20}},
        {"last step is shortened to the timeout", 50, 20, -1, false, {20, 20, 10}},
        {"stops at the first change", 60, 20, 2, true, {20, 20}},
        {"zero timeout probes once", 0, 20, -1, false, {}},
        {"zero interval probes once", 40, 0, -1, false, {}},
    };
    for (const auto& test : cases) {
        int probes = 0;
        std::vector<int> sleeps;
        const bool result = Ladder::pollForStateChange(
            test.timeoutMs, test.intervalMs, [&] { return test.trueFromProbe >= 0 && probes++ >= test.trueFromProbe; },
            [&](int milliseconds) { sleeps.push_back(milliseconds); });
        EXPECT_EQ(result, test.result) << test.name;
        EXPECT_EQ(sleeps, test.sleeps) << test.name;
    }
}

} // namespace
} // namespace orvane
