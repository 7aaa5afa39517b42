#include "keyboard_actions.hpp"

#include "accessibility_attributes.hpp"
#include "background_delivery_ladder.hpp"
#include "input.hpp"
#include "keyboard_input_safety.hpp"
#include "parameter_readers.hpp"
#include "provider_error.hpp"
#include "target_window_focus.hpp"
#include "text_input.hpp"
#include "unicode_case.hpp"
#include "utf16_text.hpp"
#include "window_only_delivery.hpp"
#include "window_recovery.hpp"

#include <algorithm>
#include <array>

namespace orvane::KeyboardActions {

namespace {

using Input::EventDestination;

enum class Method { typeText, pasteText, pressKey, hotkey };

// What differs between the four methods.
struct MethodTraits {
    const char* parameter;
    // Detail property of a confirmed background delivery; the parameter is its expected value.
    const char* backgroundProperty;
    // The foreground outcome.
    DeliveryPath foregroundPath;
    const char* foregroundActionName;
    const char* foregroundUnverifiedReason;
    // An unconfirmed background delivery.
    const char* backgroundUnverifiedReason;
    const char* backgroundEscalationReason;
};

// In the order of Method.
constexpr std::array<MethodTraits, 4> methodTraits{{
    {"text", "focusedText", DeliveryPath::synthetic, "typeText", "synthetic_input", "background_keyboard_unverified",
        "macos_background_keyboard_unverified"},
    {"text", "focusedText", DeliveryPath::clipboard, "paste", "clipboard_paste", "clipboard_paste", "macos_background_paste_unverified"},
    {"key", "key", DeliveryPath::synthetic, "pressKey", "synthetic_input", "background_keyboard_unverified",
        "macos_background_keyboard_unverified"},
    {"key", "hotkey", DeliveryPath::synthetic, "hotkey", "synthetic_input", "background_keyboard_unverified",
        "macos_background_keyboard_unverified"},
}};

constexpr std::array<std::string_view, 5> selectAllCommandNames{"cmd", "command", "meta", "cmdorctrl", "commandorcontrol"};

// One keyboard request: the window it goes to, its text or key, and the state it started from.
class KeyboardDelivery {
public:
    KeyboardDelivery(const ActionContext& context, const JSONParams& params, Method method)
        : context_(context)
        , method_(method)
        , traits_(methodTraits[static_cast<std::size_t>(method)])
        , current_(context.currentSnapshot(params, false))
        , mode_(deliveryModeParameter(params))
        , input_(requiredString(params, traits_.parameter))
        , digest_(context.stateDigest(current_, nullptr))
    {
    }

    DeliveryOutcome execute()
    {
        BackgroundDeliveryLadder::AccessibilityAttempt accessibility;
        if (method_ == Method::typeText || method_ == Method::pasteText)
            accessibility = [this] { return replaceFocusedText(); };
        else if (method_ == Method::hotkey)
            accessibility = [this] { return selectAll(); };
        return BackgroundDeliveryLadder::execute(
            mode_, accessibility, [this] { return std::optional(deliverInBackground()); }, [this] { return deliverInForeground(); });
    }

private:
    AccessibilityService& accessibility() const { return *context_.desktop.accessibility; }

    bool pollForChange(int timeoutMs) const { return context_.stateChanged(digest_, current_, nullptr, timeoutMs); }

    // The focused element of the snapshot, when it has an accessibility element.
    std::optional<Element> focusedElement() const
    {
        if (!current_.focusedElementId)
            return std::nullopt;
        const auto record = current_.elements.find(*current_.focusedElementId);
        if (record == current_.elements.end() || !record->second || !record->second->element)
            return std::nullopt;
        return record->second->element;
    }

    std::optional<DeliveryOutcome> replaceFocusedText() const
    {
        const auto element = focusedElement();
        if (!element)
            return std::nullopt;
        const auto verification = TextInput::replaceSelection(accessibility(), *element, input_);
        if (!verification)
            return std::nullopt;
        DeliveryEffectDetail detail{"focusedText", input_, std::nullopt, true, std::nullopt};
        if (const auto& preview = (*verification)["actualPreview"]; preview.is_string())
            detail.actualPreview = preview.get<std::string>();
        return DeliveryOutcome{DeliveryPath::accessibility, ActionEffect::confirmed, detail, std::nullopt, "AXReplaceSelection", std::nullopt};
    }

    std::optional<DeliveryOutcome> selectAll() const
    {
        if (!isSelectAllShortcut(input_))
            return std::nullopt;
        const auto element = focusedElement();
        if (!element)
            return std::nullopt;
        auto& service = accessibility();
        const auto value = AccessibilityAttributes::rawStringAttribute(service, *element, "AXValue");
        if (!value)
            return std::nullopt;
        const AccessibilityRange whole{0, static_cast<std::int64_t>(Utf16Text::length(*value))};
        if (service.setAttributeValue(*element, "AXSelectedTextRange", whole) != AccessibilityResult::success)
            return std::nullopt;

        const auto valueAfter = AccessibilityAttributes::rawStringAttribute(service, *element, "AXValue");
        const auto rangeAfter = TextInput::selectedTextRange(service, *element);
        const bool selected = valueAfter && rangeAfter && rangeAfter->location == 0
            && rangeAfter->length == static_cast<std::int64_t>(Utf16Text::length(*valueAfter));
        DeliveryEffectDetail detail{"selection", std::nullopt, std::nullopt, selected, std::nullopt};
        if (selected)
            detail.actualPreview = TextInput::preview(*valueAfter);
        return DeliveryOutcome{DeliveryPath::accessibility, selected ? ActionEffect::confirmed : ActionEffect::unverifiable, detail,
            std::nullopt, "AXSelectAll", std::nullopt};
    }

    void deliver(EventDestination destination) const
    {
        auto& events = context_.events();
        const auto pid = current_.app.pid;
        switch (method_) {
        case Method::typeText:
            Input::typeText(events, input_, pid, destination);
            return;
        case Method::pressKey:
        case Method::hotkey:
            Input::pressKey(events, input_, pid, destination);
            return;
        case Method::pasteText:
            if (!context_.desktop.mainLoop)
                throw ProviderError::coded("accessibility_error", "the main loop is not available on this build");
            Input::pasteText(events, context_.pasteboard(), *context_.desktop.mainLoop, input_, pid, destination);
            return;
        }
    }

    BackgroundNativeAttempt deliverInBackground() const
    {
        if (current_.withoutAccessibility)
            return WindowOnlyDelivery::backgroundAttempt();
        deliver(EventDestination::targetProcess);
        if (pollForChange(BackgroundDeliveryLadder::backgroundProbeTimeoutMs))
            return BackgroundNativeAttempt::confirmed({traits_.backgroundProperty, input_, std::nullopt, true, std::nullopt});
        return BackgroundNativeAttempt::deliveredUnverifiable(traits_.backgroundUnverifiedReason, traits_.backgroundEscalationReason);
    }

    DeliveryOutcome deliverInForeground() const
    {
        // A desktop without window activation cannot bring the window forward: then nothing is
        // restored and the refusal says so.
        bool focused = isTargetWindowFocused(context_.desktop, current_);
        const bool restoreRequested = !focused && context_.desktop.activation;
        if (restoreRequested) {
            (void)WindowRecovery::recoverWindow(context_.desktop, current_.app, current_.windowId, current_.windowBounds);
            focused = isTargetWindowFocused(context_.desktop, current_);
        }
        if (const auto failure = KeyboardInputSafety::syntheticInputFocusFailure(focused, restoreRequested))
            throw ProviderError::coded("window_not_focused", KeyboardInputSafety::message(*failure, current_.app.name));
        deliver(EventDestination::globalTap);
        const bool changed = pollForChange(BackgroundDeliveryLadder::foregroundProbeTimeoutMs);
        DeliveryEffectDetail detail{std::nullopt, std::nullopt, std::nullopt, changed, std::nullopt};
        if (!changed)
            detail.reason = traits_.foregroundUnverifiedReason;
        return DeliveryOutcome{traits_.foregroundPath, changed ? ActionEffect::confirmed : ActionEffect::unverifiable, detail,
            std::nullopt, traits_.foregroundActionName, std::nullopt};
    }

    const ActionContext& context_;
    const Method method_;
    const MethodTraits traits_;
    const Snapshot current_;
    const DeliveryMode mode_;
    const std::string input_;
    const std::string digest_;
};

} // namespace

DeliveryOutcome typeText(const ActionContext& context, const JSONParams& params)
{
    return KeyboardDelivery(context, params, Method::typeText).execute();
}

DeliveryOutcome pasteText(const ActionContext& context, const JSONParams& params)
{
    return KeyboardDelivery(context, params, Method::pasteText).execute();
}

DeliveryOutcome pressKey(const ActionContext& context, const JSONParams& params)
{
    return KeyboardDelivery(context, params, Method::pressKey).execute();
}

DeliveryOutcome hotkey(const ActionContext& context, const JSONParams& params)
{
    return KeyboardDelivery(context, params, Method::hotkey).execute();
}

bool isSelectAllShortcut(std::string_view key)
{
    std::string combo = UnicodeCase::lowercased(key);
    std::erase(combo, ' ');
    std::replace(combo.begin(), combo.end(), '-', '+');
    std::vector<std::string_view> parts;
    for (std::size_t start = 0; start <= combo.size();) {
        auto end = combo.find('+', start);
        if (end == std::string::npos)
            end = combo.size();
        if (end > start)
            parts.push_back(std::string_view(combo).substr(start, end - start));
        start = end + 1;
    }
    if (parts.empty() || parts.back() != "a")
        return false;
    return std::any_of(parts.begin(), parts.end() - 1, [](std::string_view part) {
        return std::find(selectAllCommandNames.begin(), selectAllCommandNames.end(), part) != selectAllCommandNames.end();
    });
}

} // namespace orvane::KeyboardActions
