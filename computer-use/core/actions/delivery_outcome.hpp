#pragma once
// How an action's input reached the application (the delivery path) and what could be seen
// afterwards (the effect), kept apart: input can be delivered without a visible effect, or
// refused without being delivered. Plain values with their JSON forms; no platform calls.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace orvane {

enum class DeliveryPath { accessibility, backgroundNative, cdp, synthetic, clipboard };
enum class ActionEffect { confirmed, unverifiable, refused };

// Whether a change of the window's tree across an action shows the action's expected effect.
// It does for an action that implies no more than some change (a press of a plain button, a
// click on a point). It does not for an action whose effect is a value read back (typed text,
// a value set, a selection), nor for a key whose meaning only the application knows: a tree
// change then is only what was seen, never a confirmation.
enum class TreeChangeEvidence { showsEffect, notEvidence };

std::string_view rawValue(DeliveryPath path);
std::string_view rawValue(ActionEffect effect);
std::optional<DeliveryPath> deliveryPathFromRawValue(std::string_view text);
std::optional<ActionEffect> actionEffectFromRawValue(std::string_view text);

struct DeliveryEffectDetail {
    std::optional<std::string> property{};
    std::optional<std::string> expected{};
    std::optional<std::string> actualPreview{};
    bool treeChanged = false;
    std::optional<std::string> reason{};

    bool operator==(const DeliveryEffectDetail&) const = default;
    nlohmann::json toJSON() const;
};

struct DeliveryEscalation {
    std::string recommended;
    std::string reason;

    bool operator==(const DeliveryEscalation&) const = default;
    static DeliveryEscalation foreground(std::string reason) { return {"foreground", std::move(reason)}; }
    nlohmann::json toJSON() const;
};

struct DeliveryOutcome {
    DeliveryPath deliveryPath = DeliveryPath::synthetic;
    ActionEffect effect = ActionEffect::unverifiable;
    std::optional<DeliveryEffectDetail> effectDetail{};
    std::optional<DeliveryEscalation> escalation{};
    std::optional<std::string> actionName{};
    std::optional<std::string> fallbackReason{};
    // Not part of the answer: what reconciledWithPostActionSnapshot may make of a tree change.
    TreeChangeEvidence treeChange = TreeChangeEvidence::showsEffect;

    bool operator==(const DeliveryOutcome&) const = default;

    // An outcome judged by watching the application: confirmed when a change was seen, else
    // unverifiable with the reason; the detail names what was checked and expected.
    static DeliveryOutcome observed(DeliveryPath path, bool changed, std::string unchangedReason,
        std::optional<std::string> property = std::nullopt, std::optional<std::string> expected = std::nullopt);

    // The "action" object of an action's answer.
    nlohmann::json toActionDictionary() const;
    // "deliveryPath", "effect" and, when present, "effectDetail" and "escalation".
    nlohmann::json toTopLevelFields() const;
    // An unverifiable outcome becomes confirmed when the window's tree text changed across
    // the action and the change shows the action's effect (TreeChangeEvidence::showsEffect),
    // except for pointer moves, which a tree change does not confirm. An outcome whose
    // expected effect a tree change cannot show stays unverifiable, with the change noted
    // (treeChanged) beside its reason.
    DeliveryOutcome reconciledWithPostActionSnapshot(const std::optional<std::string>& beforeTreeText, const std::string& afterTreeText) const;
};

// {"state": "verified", "property", "expected", "actualPreview"} with absent values as null.
nlohmann::json verifiedAction(const std::string& property, const std::optional<std::string>& expected,
    const std::optional<std::string>& actualPreview);

// The result of one attempt to deliver input in the background.
struct BackgroundNativeAttempt {
    struct Confirmed {
        DeliveryEffectDetail detail;
        bool operator==(const Confirmed&) const = default;
    };
    struct DeliveredUnverifiable {
        std::string reason;
        std::string escalationReason;
        bool operator==(const DeliveredUnverifiable&) const = default;
    };
    struct RequiresForeground {
        std::string reason;
        std::string escalationReason;
        bool operator==(const RequiresForeground&) const = default;
    };
    // Delivered and taken (the application's state changed), yet the expected effect was not
    // read back: unverifiable, with no escalation, since the input did arrive.
    struct DeliveredUnconfirmed {
        DeliveryEffectDetail detail;
        bool operator==(const DeliveredUnconfirmed&) const = default;
    };

    std::variant<Confirmed, DeliveredUnverifiable, RequiresForeground, DeliveredUnconfirmed> state;

    bool operator==(const BackgroundNativeAttempt&) const = default;
    static BackgroundNativeAttempt confirmed(DeliveryEffectDetail detail) { return {Confirmed{std::move(detail)}}; }
    static BackgroundNativeAttempt deliveredUnverifiable(std::string reason, std::string escalationReason)
    {
        return {DeliveredUnverifiable{std::move(reason), std::move(escalationReason)}};
    }
    static BackgroundNativeAttempt requiresForeground(std::string reason, std::string escalationReason)
    {
        return {RequiresForeground{std::move(reason), std::move(escalationReason)}};
    }
    static BackgroundNativeAttempt deliveredUnconfirmed(DeliveryEffectDetail detail) { return {DeliveredUnconfirmed{std::move(detail)}}; }
};

} // namespace orvane
