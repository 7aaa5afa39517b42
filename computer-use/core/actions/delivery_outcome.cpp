#include "core/actions/delivery_outcome.hpp"

#include <array>
#include <utility>

namespace orvane {

namespace {

constexpr std::array<std::pair<DeliveryPath, std::string_view>, 5> pathNames{{
    {DeliveryPath::accessibility, "accessibility"},
    {DeliveryPath::backgroundNative, "background_native"},
    {DeliveryPath::cdp, "cdp"},
    {DeliveryPath::synthetic, "synthetic"},
    {DeliveryPath::clipboard, "clipboard"},
}};

constexpr std::array<std::pair<ActionEffect, std::string_view>, 3> effectNames{{
    {ActionEffect::confirmed, "confirmed"},
    {ActionEffect::unverifiable, "unverifiable"},
    {ActionEffect::refused, "refused"},
}};

template <typename Table, typename Value> std::string_view nameIn(const Table& table, Value value)
{
    for (const auto& [candidate, name] : table) {
        if (candidate == value)
            return name;
    }
    return {};
}

template <typename Value, typename Table> std::optional<Value> valueIn(const Table& table, std::string_view text)
{
    for (const auto& [value, name] : table) {
        if (name == text)
            return value;
    }
    return std::nullopt;
}

nlohmann::json stringOrNull(const std::optional<std::string>& text)
{
    return text ? nlohmann::json(*text) : nlohmann::json(nullptr);
}

} // namespace

std::string_view rawValue(DeliveryPath path)
{
    return nameIn(pathNames, path);
}
std::string_view rawValue(ActionEffect effect)
{
    return nameIn(effectNames, effect);
}
std::optional<DeliveryPath> deliveryPathFromRawValue(std::string_view text)
{
    return valueIn<DeliveryPath>(pathNames, text);
}
std::optional<ActionEffect> actionEffectFromRawValue(std::string_view text)
{
    return valueIn<ActionEffect>(effectNames, text);
}

nlohmann::json DeliveryEffectDetail::toJSON() const
{
    nlohmann::json json = {{"treeChanged", treeChanged}};
    for (const auto& [key, text] : {std::pair{"property", &property}, std::pair{"expected", &expected},
             std::pair{"actualPreview", &actualPreview}, std::pair{"reason", &reason}}) {
        if (*text)
            json[key] = **text;
    }
    return json;
}

nlohmann::json DeliveryEscalation::toJSON() const
{
    return {{"recommended", recommended}, {"reason", reason}};
}

DeliveryOutcome DeliveryOutcome::observed(DeliveryPath path, bool changed, std::string unchangedReason, std::optional<std::string> property,
    std::optional<std::string> expected)
{
    DeliveryEffectDetail detail{std::move(property), std::move(expected), std::nullopt, changed, std::nullopt};
    if (!changed)
        detail.reason = std::move(unchangedReason);
    return {path, changed ? ActionEffect::confirmed : ActionEffect::unverifiable, std::move(detail)};
}

nlohmann::json DeliveryOutcome::toTopLevelFields() const
{
    nlohmann::json json = {{"deliveryPath", rawValue(deliveryPath)}, {"effect", rawValue(effect)}};
    if (effectDetail)
        json["effectDetail"] = effectDetail->toJSON();
    if (escalation)
        json["escalation"] = escalation->toJSON();
    return json;
}

nlohmann::json DeliveryOutcome::toActionDictionary() const
{
    auto json = toTopLevelFields();
    json["path"] = rawValue(deliveryPath);
    json["actionName"] = stringOrNull(actionName);
    json["fallbackReason"] = stringOrNull(fallbackReason);
    const auto expected = effectDetail ? stringOrNull(effectDetail->expected) : nlohmann::json(nullptr);
    const auto actualPreview = effectDetail ? stringOrNull(effectDetail->actualPreview) : nlohmann::json(nullptr);
    if (effect == ActionEffect::confirmed) {
        const auto property = effectDetail && effectDetail->property ? *effectDetail->property : std::string("state");
        json["verification"] = {{"state", "verified"}, {"property", property}, {"expected", expected}, {"actualPreview", actualPreview}};
    } else {
        std::string reason(rawValue(deliveryPath));
        if (effectDetail && effectDetail->reason)
            reason = *effectDetail->reason;
        else if (escalation)
            reason = escalation->reason;
        json["verification"] = {{"state", "unverified"}, {"reason", reason}, {"expected", expected}, {"actualPreview", actualPreview}};
    }
    return json;
}

DeliveryOutcome DeliveryOutcome::reconciledWithPostActionSnapshot(const std::optional<std::string>& beforeTreeText,
    const std::string& afterTreeText) const
{
    if (effect != ActionEffect::unverifiable || !beforeTreeText || *beforeTreeText == afterTreeText)
        return *this;
    if (effectDetail && (effectDetail->reason == "background_cursor_move" || effectDetail->reason == "synthetic_cursor_move"))
        return *this;
    if (treeChange == TreeChangeEvidence::notEvidence) {
        // What was seen is said; the reason why the effect is not confirmed stays.
        auto noted = *this;
        if (!noted.effectDetail)
            noted.effectDetail = DeliveryEffectDetail{};
        noted.effectDetail->treeChanged = true;
        return noted;
    }
    // Built field by field: the escalation is dropped, never copied.
    DeliveryOutcome reconciled;
    reconciled.deliveryPath = deliveryPath;
    reconciled.effect = ActionEffect::confirmed;
    reconciled.actionName = actionName;
    reconciled.fallbackReason = fallbackReason;
    reconciled.treeChange = treeChange;
    DeliveryEffectDetail detail;
    detail.property = effectDetail && effectDetail->property ? *effectDetail->property : std::string("tree");
    if (effectDetail) {
        detail.expected = effectDetail->expected;
        detail.actualPreview = effectDetail->actualPreview;
    }
    detail.treeChanged = true;
    reconciled.effectDetail = std::move(detail);
    return reconciled;
}

nlohmann::json verifiedAction(const std::string& property, const std::optional<std::string>& expected,
    const std::optional<std::string>& actualPreview)
{
    return {{"state", "verified"}, {"property", property}, {"expected", stringOrNull(expected)},
        {"actualPreview", stringOrNull(actualPreview)}};
}

} // namespace orvane
