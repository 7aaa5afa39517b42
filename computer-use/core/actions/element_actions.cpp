#include "core/actions/element_actions.hpp"

#include "core/accessibility/accessibility_attributes.hpp"
#include "core/accessibility/attribute_value_coercion.hpp"
#include "core/actions/background_delivery_ladder.hpp"
#include "core/actions/keyboard_actions.hpp"
#include "core/protocol/parameter_readers.hpp"
#include "core/actions/press_expectation.hpp"
#include "core/protocol/provider_error.hpp"
#include "core/snapshot/snapshot_elements.hpp"
#include "core/snapshot/snapshot_render_heuristics.hpp"
#include "core/actions/text_input.hpp"
#include "core/support/unicode_case.hpp"
#include "core/support/utf16_text.hpp"

namespace orvane::ElementActions {

namespace {

// The accessibility error codes a failed write reports (kAXErrorFailure, kAXErrorNoValue).
constexpr int axErrorFailure = -25200;
constexpr int axErrorNoValue = -25212;

int axErrorCode(AccessibilityResult result)
{
    return result == AccessibilityResult::noValue ? axErrorNoValue : axErrorFailure;
}

std::string elementText(std::int64_t index)
{
    return "element " + std::to_string(index);
}

// The record's live element; throws `code` when the record has none (a recognised-text region).
Element accessibilityElementOf(const ElementRecord& record, std::int64_t index, const char* code)
{
    if (!record.element)
        throw ProviderError::coded(code, elementText(index) + " has no accessibility handle");
    return *record.element;
}

std::optional<AccessibilityValue> valueAttribute(AccessibilityService& service, const Element& element)
{
    auto reply = service.copyAttributeValue(element, "AXValue");
    if (reply.result != AccessibilityResult::success)
        return std::nullopt;
    return std::move(reply.value);
}

DeliveryOutcome accessibilityOutcome(ActionEffect effect, DeliveryEffectDetail detail, std::string actionName,
    std::optional<DeliveryEscalation> escalation = std::nullopt)
{
    return DeliveryOutcome{DeliveryPath::accessibility, effect, std::move(detail), std::move(escalation), std::move(actionName),
        std::nullopt};
}

// A value or a selection is its own proof: what is read back decides, and a change elsewhere in
// the tree never stands in for it.
DeliveryOutcome readBackOutcome(ActionEffect effect, DeliveryEffectDetail detail, std::string actionName,
    std::optional<DeliveryEscalation> escalation = std::nullopt)
{
    auto outcome = accessibilityOutcome(effect, std::move(detail), std::move(actionName), std::move(escalation));
    outcome.treeChange = TreeChangeEvidence::notEvidence;
    return outcome;
}

// A text field whose value cannot be written but whose selection can (web fields in Chromium,
// which offers no editable-text interface): its whole text is selected and the value typed over
// it through the keyboard's delivery ladder, as the request's "delivery" allows (Chromium takes
// typed keys only in the foreground); an empty value deletes the selection. Absent when the
// element offers no such selection, so that the caller refuses. The read-back judges the result.
std::optional<DeliveryOutcome> typeOverText(const ActionContext& context, const JSONParams& params, const Element& element,
    const std::string& value)
{
    auto& service = *context.desktop.accessibility;
    const auto role = AccessibilityAttributes::stringAttribute(service, element, "AXRole");
    if (role != "AXTextField" && role != "AXTextArea" && role != "AXComboBox")
        return std::nullopt;
    const auto existing = AccessibilityAttributes::rawStringAttribute(service, element, "AXValue");
    const auto selectable = service.isAttributeSettable(element, "AXSelectedTextRange");
    if (!existing || selectable.result != AccessibilityResult::success || selectable.value != true)
        return std::nullopt;
    (void)service.setAttributeValue(element, "AXFocused", true);
    const AccessibilityRange whole{0, static_cast<std::int64_t>(Utf16Text::length(*existing))};
    if (service.setAttributeValue(element, "AXSelectedTextRange", whole) != AccessibilityResult::success)
        return std::nullopt;

    auto typing = params;
    DeliveryOutcome outcome;
    if (value.empty()) {
        typing["key"] = JSONValue("delete");
        outcome = KeyboardActions::pressKey(context, typing);
    } else {
        typing["text"] = JSONValue(value);
        outcome = KeyboardActions::typeText(context, typing);
    }
    if (!outcome.actionName)
        outcome.actionName = value.empty() ? "pressKey" : "typeText";
    // The value read back decides; what else the typing changed is no proof.
    outcome.treeChange = TreeChangeEvidence::notEvidence;
    const auto readback = AccessibilityAttributes::rawStringAttribute(service, element, "AXValue");
    const bool matched = readback == value;
    outcome.effectDetail = DeliveryEffectDetail{"value", value, readback, matched, std::nullopt};
    if (matched) {
        outcome.effect = ActionEffect::confirmed;
        outcome.escalation.reset();
        return outcome;
    }
    outcome.effect = ActionEffect::unverifiable;
    outcome.effectDetail->reason = "value_mismatch";
    if (!outcome.escalation)
        outcome.escalation = DeliveryEscalation::foreground("ax_value_readback_mismatch");
    return outcome;
}

} // namespace

DeliveryOutcome setValue(const ActionContext& context, const JSONParams& params)
{
    const auto current = context.currentSnapshot(params, false);
    const auto index = requiredInteger(params, "elementIndex");
    const auto element = accessibilityElementOf(*SnapshotElements::element(current, index), index, "value_not_settable");
    const auto value = requiredStringAllowingEmpty(params, "value");
    auto& service = *context.desktop.accessibility;

    const auto settable = service.isAttributeSettable(element, "AXValue");
    if (settable.result != AccessibilityResult::success || settable.value != true) {
        if (auto typed = typeOverText(context, params, element, value))
            return *typed;
        throw ProviderError::coded("value_not_settable", elementText(index) + " is not settable");
    }

    const AttributeValueCoercion coercion(valueAttribute(service, element), value);
    if (const auto result = service.setAttributeValue(element, "AXValue", coercion.writeAttributeValue());
        result != AccessibilityResult::success)
        throw ProviderError::coded("accessibility_error", "AXUIElementSetAttributeValue failed with " + std::to_string(axErrorCode(result)));

    const auto comparison = coercion.compare(valueAttribute(service, element));
    DeliveryEffectDetail detail{"value", value, std::nullopt, false, std::nullopt};
    if (const auto* match = std::get_if<AttributeValueCoercion::Match>(&comparison)) {
        detail.actualPreview = match->actualPreview;
        detail.treeChanged = true;
        return readBackOutcome(ActionEffect::confirmed, detail, "AXSetValue");
    }
    if (const auto* mismatch = std::get_if<AttributeValueCoercion::Mismatch>(&comparison)) {
        detail.actualPreview = mismatch->actualPreview;
        detail.reason = "value_mismatch";
        return readBackOutcome(ActionEffect::unverifiable, detail, "AXSetValue",
            DeliveryEscalation::foreground("ax_value_readback_mismatch"));
    }
    detail.reason = "readback_unsupported";
    return readBackOutcome(ActionEffect::unverifiable, detail, "AXSetValue");
}

DeliveryOutcome selectText(const ActionContext& context, const JSONParams& params)
{
    const auto current = context.currentSnapshot(params, false);
    const auto index = requiredInteger(params, "elementIndex");
    const auto element = accessibilityElementOf(*SnapshotElements::element(current, index), index, "element_not_found");
    const auto text = requiredStringAllowingEmpty(params, "text");
    const auto place = optionalString(params, "place").value_or("select");
    auto& service = *context.desktop.accessibility;

    const auto value = AccessibilityAttributes::rawStringAttribute(service, element, "AXValue");
    if (!value)
        throw ProviderError::coded("element_not_found", elementText(index) + " has no text value");
    std::int64_t start = 0;
    std::int64_t length = static_cast<std::int64_t>(Utf16Text::length(*value));
    if (!text.empty()) {
        const auto found = Utf16Text::find(*value, text);
        if (!found)
            throw ProviderError::coded("element_not_found", "'" + text + "' was not found in " + elementText(index));
        start = static_cast<std::int64_t>(*found);
        length = static_cast<std::int64_t>(Utf16Text::length(text));
    }

    AccessibilityRange range;
    if (place == "select")
        range = {start, length};
    else if (place == "start")
        range = {start, 0};
    else if (place == "end")
        range = {start + length, 0};
    else
        throw ProviderError::coded("invalid_params", "unknown select place '" + place + "'");

    (void)service.setAttributeValue(element, "AXFocused", true);
    // The selection read back is the truth, not the write's answer: some toolkits make the
    // selection and then answer nothing or a failure. Only a write that failed and left another
    // selection is an error.
    const auto written = service.setAttributeValue(element, "AXSelectedTextRange", range);
    const auto readback = TextInput::selectedTextRange(service, element);
    if (written != AccessibilityResult::success && readback != range)
        throw ProviderError::coded("accessibility_error", "AXUIElementSetAttributeValue(AXSelectedTextRange) failed");

    const bool selected = readback == range;
    DeliveryEffectDetail detail{"selection", text, std::nullopt, selected, std::nullopt};
    if (readback)
        detail.actualPreview = std::to_string(readback->location) + ":" + std::to_string(readback->length);
    if (!selected)
        detail.reason = "selection_readback_unverified";
    return readBackOutcome(selected ? ActionEffect::confirmed : ActionEffect::unverifiable, detail, "AXSelectedTextRange");
}

DeliveryOutcome performSecondaryAction(const ActionContext& context, const JSONParams& params)
{
    const auto current = context.currentSnapshot(params, false);
    const auto index = requiredInteger(params, "elementIndex");
    const auto recordHandle = SnapshotElements::element(current, index);
    const auto& record = *recordHandle;
    const auto element = accessibilityElementOf(record, index, "action_not_supported");
    const auto requested = requiredString(params, "action");
    const auto action = resolveSecondaryAction(requested, record.actions);
    if (!action)
        throw ProviderError::coded("action_not_supported", "'" + requested + "' is not a valid secondary action for " + elementText(index));

    auto& service = *context.desktop.accessibility;
    const auto digest = context.stateDigest(current, &record);
    // A press is judged by the state it should change where the element has one.
    const auto before = PressExpectation::read(service, element);
    const auto change = *action == "AXPress" ? PressExpectation::expectedChange(before) : PressExpectation::Change::windowChange;
    if (!AccessibilityAttributes::performAction(service, element, *action))
        throw ProviderError::coded("accessibility_error", "AXUIElementPerformAction(" + *action + ") failed");
    const auto timeoutMs = BackgroundDeliveryLadder::accessibilityProbeTimeoutMs;
    bool shown = false;
    bool changed = false;
    if (change == PressExpectation::Change::windowChange) {
        changed = shown = context.stateChanged(digest, current, &record, timeoutMs);
    } else {
        shown = context.waitUntil(timeoutMs, current.app.pid,
            [&] { return PressExpectation::showsExpectedChange(change, before, PressExpectation::read(service, element)); });
        changed = shown || context.stateDigest(current, &record) != digest;
    }

    DeliveryEffectDetail detail{"action", *action, std::nullopt, changed, std::nullopt};
    if (!shown)
        detail.reason = changed ? PressExpectation::unchangedStateReason : "ax_action_no_observable_change";
    auto outcome = accessibilityOutcome(shown ? ActionEffect::confirmed : ActionEffect::unverifiable, detail, *action);
    if (change != PressExpectation::Change::windowChange)
        outcome.treeChange = TreeChangeEvidence::notEvidence;
    return outcome;
}

std::optional<std::string> resolveSecondaryAction(const std::string& requested, const std::vector<std::string>& actions)
{
    for (const auto& action : actions) {
        if (UnicodeCase::equalsIgnoringCase(requested, SnapshotRenderHeuristics::prettyAction(action))
            || UnicodeCase::equalsIgnoringCase(requested, action))
            return action;
    }
    if (requested.starts_with("AX"))
        return requested;
    return std::nullopt;
}

} // namespace orvane::ElementActions
