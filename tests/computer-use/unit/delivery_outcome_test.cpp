#include "core/actions/delivery_outcome.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

using nlohmann::json;

DeliveryEffectDetail detail(bool treeChanged, std::optional<std::string> reason = std::nullopt,
    std::optional<std::string> property = std::nullopt)
{
    DeliveryEffectDetail detail;
    detail.treeChanged = treeChanged;
    detail.reason = std::move(reason);
    detail.property = std::move(property);
    return detail;
}

TEST(DeliveryOutcome, TextValuesRoundTripAndUnknownTextIsNone)
{
    for (auto path :
        {DeliveryPath::accessibility, DeliveryPath::backgroundNative, DeliveryPath::cdp, DeliveryPath::synthetic, DeliveryPath::clipboard})
        EXPECT_EQ(deliveryPathFromRawValue(rawValue(path)), path);
    EXPECT_EQ(rawValue(DeliveryPath::backgroundNative), "background_native");
    EXPECT_EQ(deliveryPathFromRawValue("Background_native"), std::nullopt);
    for (auto effect : {ActionEffect::confirmed, ActionEffect::unverifiable, ActionEffect::refused})
        EXPECT_EQ(actionEffectFromRawValue(rawValue(effect)), effect);
    EXPECT_EQ(actionEffectFromRawValue("verified"), std::nullopt);
}

TEST(DeliveryOutcome, VerificationObjectFollowsEffectDetailEscalationAndPath)
{
    struct Case {
        const char* name;
        DeliveryOutcome outcome;
        json verification;
    };
    const Case cases[] = {
        {"synthetic unverifiable names its detail reason",
            {DeliveryPath::synthetic, ActionEffect::unverifiable, detail(false, "synthetic_input")},
            {{"state", "unverified"}, {"reason", "synthetic_input"}, {"expected", nullptr}, {"actualPreview", nullptr}}},
        {"confirmed without detail verifies the state", {DeliveryPath::accessibility, ActionEffect::confirmed},
            {{"state", "verified"}, {"property", "state"}, {"expected", nullptr}, {"actualPreview", nullptr}}},
        {"confirmed with detail carries its property and values",
            {DeliveryPath::accessibility, ActionEffect::confirmed, DeliveryEffectDetail{"value", "42", "42", true, std::nullopt}},
            {{"state", "verified"}, {"property", "value"}, {"expected", "42"}, {"actualPreview", "42"}}},
        {"refused without detail reason reports the escalation reason",
            {DeliveryPath::backgroundNative, ActionEffect::refused, detail(false), DeliveryEscalation::foreground("R")},
            {{"state", "unverified"}, {"reason", "R"}, {"expected", nullptr}, {"actualPreview", nullptr}}},
        {"without reason or escalation the path is the reason", {DeliveryPath::backgroundNative, ActionEffect::refused},
            {{"state", "unverified"}, {"reason", "background_native"}, {"expected", nullptr}, {"actualPreview", nullptr}}},
    };
    for (const auto& test : cases)
        EXPECT_EQ(test.outcome.toActionDictionary()["verification"], test.verification) << test.name;
}

TEST(DeliveryOutcome, ActionDictionaryWritesAbsentNamesAsNullAndLeavesOutAbsentObjects)
{
    const DeliveryOutcome bare{DeliveryPath::clipboard, ActionEffect::unverifiable};
    const auto action = bare.toActionDictionary();
    EXPECT_EQ(action["deliveryPath"], "clipboard");
    EXPECT_EQ(action["path"], "clipboard");
    EXPECT_EQ(action["effect"], "unverifiable");
    EXPECT_TRUE(action["actionName"].is_null());
    EXPECT_TRUE(action["fallbackReason"].is_null());
    EXPECT_FALSE(action.contains("effectDetail"));
    EXPECT_FALSE(action.contains("escalation"));
    EXPECT_EQ(bare.toTopLevelFields(), (json{{"deliveryPath", "clipboard"}, {"effect", "unverifiable"}}));

    const DeliveryOutcome full{DeliveryPath::backgroundNative, ActionEffect::unverifiable, detail(false, "r", "p"),
        DeliveryEscalation::foreground("e"), "AXPress", "actionUnsupported"};
    const auto top = full.toTopLevelFields();
    EXPECT_EQ(top["effectDetail"], (json{{"treeChanged", false}, {"property", "p"}, {"reason", "r"}}));
    EXPECT_EQ(top["escalation"], (json{{"recommended", "foreground"}, {"reason", "e"}}));
    const auto fullAction = full.toActionDictionary();
    EXPECT_EQ(fullAction["actionName"], "AXPress");
    EXPECT_EQ(fullAction["fallbackReason"], "actionUnsupported");
    EXPECT_EQ(fullAction["effectDetail"], top["effectDetail"]);
    EXPECT_EQ(fullAction["escalation"], top["escalation"]);
}

TEST(DeliveryOutcome, ReconcilingUpgradesOnlyUnverifiableOutcomesWhoseTreeChanged)
{
    const DeliveryOutcome unverifiable{DeliveryPath::backgroundNative, ActionEffect::unverifiable, std::nullopt,
        DeliveryEscalation::foreground("x"), "AXPress"};
    const auto upgraded = unverifiable.reconciledWithPostActionSnapshot("before", "after");
    EXPECT_EQ(upgraded.effect, ActionEffect::confirmed);
    EXPECT_EQ(upgraded.effectDetail, (DeliveryEffectDetail{"tree", std::nullopt, std::nullopt, true, std::nullopt}));
    EXPECT_EQ(upgraded.escalation, std::nullopt);
    EXPECT_EQ(upgraded.deliveryPath, DeliveryPath::backgroundNative);
    EXPECT_EQ(upgraded.actionName, "AXPress");

    DeliveryOutcome withDetail = unverifiable;
    withDetail.effectDetail = DeliveryEffectDetail{"value", "42", "41", false, "value_mismatch"};
    EXPECT_EQ(withDetail.reconciledWithPostActionSnapshot("a", "b").effectDetail,
        (DeliveryEffectDetail{"value", "42", "41", true, std::nullopt}));

    const struct {
        const char* name;
        DeliveryOutcome outcome;
        std::optional<std::string> before;
    } unchanged[] = {
        {"same tree text", unverifiable, "after"},
        {"no tree text before", unverifiable, std::nullopt},
        {"confirmed", {DeliveryPath::accessibility, ActionEffect::confirmed}, "before"},
        {"refused", {DeliveryPath::backgroundNative, ActionEffect::refused}, "before"},
        {"background pointer move", {DeliveryPath::backgroundNative, ActionEffect::unverifiable, detail(false, "background_cursor_move")},
            "before"},
        {"synthetic pointer move", {DeliveryPath::synthetic, ActionEffect::unverifiable, detail(false, "synthetic_cursor_move")}, "before"},
    };
    for (const auto& test : unchanged)
        EXPECT_EQ(test.outcome.reconciledWithPostActionSnapshot(test.before, "after"), test.outcome) << test.name;
}

TEST(DeliveryOutcome, ATreeChangeThatCannotShowTheEffectIsNotedButConfirmsNothing)
{
    DeliveryOutcome typed{DeliveryPath::synthetic, ActionEffect::unverifiable,
        DeliveryEffectDetail{"focusedText", "+3=", "Hello3=", false, "synthetic_input"}, std::nullopt, "typeText"};
    typed.treeChange = TreeChangeEvidence::notEvidence;
    auto noted = typed;
    noted.effectDetail->treeChanged = true;
    EXPECT_EQ(typed.reconciledWithPostActionSnapshot("before", "after"), noted);

    // Without a detail, one is made to say the tree changed; the escalation stays.
    DeliveryOutcome mismatch{DeliveryPath::accessibility, ActionEffect::unverifiable, std::nullopt, DeliveryEscalation::foreground("x")};
    mismatch.treeChange = TreeChangeEvidence::notEvidence;
    const auto reconciled = mismatch.reconciledWithPostActionSnapshot("before", "after");
    EXPECT_EQ(reconciled.effect, ActionEffect::unverifiable);
    EXPECT_EQ(reconciled.effectDetail, (DeliveryEffectDetail{.treeChanged = true}));
    EXPECT_EQ(reconciled.escalation, DeliveryEscalation::foreground("x"));
    EXPECT_EQ(reconciled.toActionDictionary()["verification"]["reason"], "x");

    // Unchanged trees leave it as it was.
    EXPECT_EQ(typed.reconciledWithPostActionSnapshot("same", "same"), typed);
}

TEST(DeliveryOutcome, VerifiedActionWritesAbsentValuesAsNull)
{
    EXPECT_EQ(verifiedAction("selection", std::nullopt, "abc"),
        (json{{"state", "verified"}, {"property", "selection"}, {"expected", nullptr}, {"actualPreview", "abc"}}));
}

} // namespace
} // namespace orvane
