#include "core/actions/keyboard_actions.hpp"

#include "core/accessibility/accessibility_attributes.hpp"
#include "core/actions/background_delivery_ladder.hpp"
#include "core/actions/input.hpp"
#include "core/actions/key_map.hpp"
#include "core/actions/key_modifier.hpp"
#include "core/actions/keyboard_input_safety.hpp"
#include "core/protocol/parameter_readers.hpp"
#include "core/protocol/provider_error.hpp"
#include "core/actions/target_window_focus.hpp"
#include "core/actions/text_input.hpp"
#include "core/support/unicode_case.hpp"
#include "core/support/utf16_text.hpp"
#include "core/actions/window_only_delivery.hpp"
#include "core/windows/window_recovery.hpp"

#include <algorithm>
#include <array>

namespace orvane::KeyboardActions {

namespace {

using Input::EventDestination;

enum class Method { typeText, pasteText, pressKey, hotkey };

// What differs between the four methods.
struct MethodTraits {
    const char* parameter;
    // Detail property of what is checked; the parameter is its expected value.
    const char* checkedProperty;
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

// Reasons of an outcome whose input arrived (the application's state changed) but whose effect
// was not read back: the text did not show in the focused element, or the key's effect is the
// application's to know.
constexpr const char* textNotReadBackReason = "focused_text_not_read_back";
constexpr const char* keyEffectUncheckedReason = "key_effect_unchecked";

// At most this many of a window's text elements are watched when its focus cannot be found.
constexpr std::size_t unfocusedTextElementLimit = 8;

// One keyboard request: the window it goes to, its text or key, and the state it started from.
class KeyboardDelivery {
public:
    KeyboardDelivery(const ActionContext& context, const JSONParams& params, Method method)
        : context_(context), method_(method), traits_(methodTraits[static_cast<std::size_t>(method)]),
          current_(context.currentSnapshot(params, false)), mode_(deliveryModeParameter(params)),
          input_(requiredString(params, traits_.parameter)), digest_(context.stateDigest(current_, nullptr)),
          restoreRequested_(optionalFlag(params, "restoreWindow", false) || optionalFlag(params, "activate", false))
    {
    }

    DeliveryOutcome execute()
    {
        BackgroundDeliveryLadder::AccessibilityAttempt accessibility;
        if (method_ == Method::typeText || method_ == Method::pasteText)
            accessibility = [this] { return replaceFocusedText(); };
        else if (method_ == Method::hotkey)
            accessibility = [this] { return selectAll(); };
        auto outcome = BackgroundDeliveryLadder::execute(
            mode_, accessibility, [this] { return std::optional(deliverInBackground()); }, [this] { return deliverInForeground(); });
        // Whatever the keys did to the tree afterwards is not their read-back effect.
        outcome.treeChange = TreeChangeEvidence::notEvidence;
        return outcome;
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
        return DeliveryOutcome{DeliveryPath::accessibility, ActionEffect::confirmed, detail, std::nullopt, "AXReplaceSelection",
            std::nullopt};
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

    // The text the input should put into the focused element, when it is known.
    std::optional<std::string> expectedText() const
    {
        return method_ == Method::typeText || method_ == Method::pasteText ? std::optional(input_) : typedTextOfKey(input_);
    }

    void deliver(EventDestination destination) const
    {
        noteTextBefore();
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

    // Notes, just before the input goes out (after the window was brought forward, which may
    // move the focus), the text of the elements it should reach: the focused element; else,
    // when the focus cannot be found, the window's settable elements with a value, so that the
    // text is still found where it went.
    void noteTextBefore() const
    {
        textTargets_.clear();
        if (!expectedText())
            return;
        auto& service = accessibility();
        std::vector<Element> elements;
        if (auto focused = TextInput::focusedElement(service, current_.app.pid)) {
            elements.push_back(std::move(*focused));
        } else {
            for (const auto& [index, record] : current_.elements) {
                if (elements.size() >= unfocusedTextElementLimit)
                    break;
                if (record && record->element && record->value
                    && std::find(record->traits.begin(), record->traits.end(), "settable") != record->traits.end())
                    elements.push_back(*record->element);
            }
        }
        for (auto& element : elements) {
            auto before = TextInput::textState(service, element);
            textTargets_.push_back({std::move(element), std::move(before)});
        }
    }

    // One of the elements shows the expected text; keeps what it showed (else what the first
    // changed element, or the first element, shows) and whether any changed.
    bool textReadBack() const
    {
        auto& service = accessibility();
        textAfter_ = {};
        textChanged_ = false;
        bool first = true;
        for (const auto& target : textTargets_) {
            auto after = TextInput::textState(service, target.element);
            const bool changed = after.value != target.before.value;
            if (FocusedTextReadback::showsInsertedText(target.before, after, *expectedText())) {
                textAfter_ = std::move(after);
                textChanged_ = true;
                return true;
            }
            if (first || (changed && !textChanged_))
                textAfter_ = std::move(after);
            textChanged_ = textChanged_ || changed;
            first = false;
        }
        return false;
    }

    // Waits for the expected text, within the bound its length allows.
    bool waitForText() const
    {
        return context_.waitUntil(typedTextReadBackTimeoutMs(Utf16Text::length(*expectedText())), current_.app.pid,
            [this] { return textReadBack(); });
    }

    // The detail of delivered input judged by reading back: what was expected, what the focused
    // element showed, and whether anything changed.
    DeliveryEffectDetail readBackDetail(const char* property, bool readBack, bool changed, std::optional<std::string> unchangedReason) const
    {
        DeliveryEffectDetail detail{property, input_, std::nullopt, changed, std::nullopt};
        if (textAfter_.value)
            detail.actualPreview = TextInput::preview(*textAfter_.value);
        if (!readBack)
            detail.reason = changed ? std::string(textNotReadBackReason) : std::move(unchangedReason);
        return detail;
    }

    bool stateChangedSinceStart() const { return context_.stateDigest(current_, nullptr) != digest_ || textChanged_; }

    BackgroundNativeAttempt deliverInBackground() const
    {
        if (current_.withoutAccessibility)
            return WindowOnlyDelivery::backgroundAttempt();
        deliver(EventDestination::targetProcess);
        // An application that takes events sent to it shows the first of them at once; one that
        // ignores them shows nothing, and the keys are reported unverified as before.
        if (!pollForChange(BackgroundDeliveryLadder::backgroundProbeTimeoutMs))
            return BackgroundNativeAttempt::deliveredUnverifiable(traits_.backgroundUnverifiedReason, traits_.backgroundEscalationReason);
        if (!expectedText())
            return BackgroundNativeAttempt::deliveredUnconfirmed({traits_.checkedProperty, input_, std::nullopt, true,
                std::string(keyEffectUncheckedReason)});
        const bool readBack = waitForText();
        auto detail = readBackDetail(traits_.checkedProperty, readBack, true, std::nullopt);
        if (readBack)
            return BackgroundNativeAttempt::confirmed(std::move(detail));
        return BackgroundNativeAttempt::deliveredUnconfirmed(std::move(detail));
    }

    DeliveryOutcome deliverInForeground() const
    {
        // Keys go to the window with the keyboard focus. A dialog of the application in front of
        // the target keeps it: the keys would reach the dialog, and raising the target would hide
        // the dialog the user has to answer, so nothing is delivered. A desktop without window
        // activation cannot bring the window forward: then nothing is restored and the refusal
        // says so.
        bool focused = isTargetWindowFocused(context_.desktop, current_);
        if (!focused) {
            if (const auto dialog = focusedDialogOfApplication(context_.desktop, current_))
                throw ProviderError::coded("window_not_focused",
                    KeyboardInputSafety::otherWindowFocusedMessage(current_.app.name, dialog->number.value_or(0), dialog->title));
        }
        context_.trace("focus check");
        const bool broughtForward = !focused && context_.desktop.activation;
        if (broughtForward) {
            (void)WindowRecovery::recoverWindow(context_.desktop, current_.app, current_.windowId, current_.windowBounds,
                WindowRecovery::RecoveryUse::input);
            focused = isTargetWindowFocused(context_.desktop, current_);
            context_.trace("window recovery");
        }
        if (const auto failure = KeyboardInputSafety::syntheticInputFocusFailure(focused, broughtForward)) {
            auto reported = *failure;
            if (reported == KeyboardInputSafety::FocusFailure::targetNotFocusedAfterRestore && !restoreRequested_)
                reported = KeyboardInputSafety::FocusFailure::targetNotFocusedAfterActivation;
            throw ProviderError::coded("window_not_focused", KeyboardInputSafety::message(reported, current_.app.name));
        }
        deliver(EventDestination::globalTap);
        context_.trace("keys posted");
        auto outcome = foregroundOutcome();
        context_.trace(outcome.effect == ActionEffect::confirmed ? "effect read back" : "effect wait ended without it");
        return outcome;
    }

    // Keys sent at the global tap reach the application later: the answer waits for the text
    // they should type (read while they still arrive, it would show part of them); other keys
    // are watched for a change, which is reported, never confirmed.
    DeliveryOutcome foregroundOutcome() const
    {
        DeliveryOutcome outcome{traits_.foregroundPath, ActionEffect::unverifiable, std::nullopt, std::nullopt,
            traits_.foregroundActionName, std::nullopt};
        if (expectedText()) {
            const bool readBack = waitForText();
            const bool changed = readBack || stateChangedSinceStart();
            outcome.effect = readBack ? ActionEffect::confirmed : ActionEffect::unverifiable;
            outcome.effectDetail = readBackDetail(traits_.checkedProperty, readBack, changed, traits_.foregroundUnverifiedReason);
            return outcome;
        }
        const bool changed = pollForChange(BackgroundDeliveryLadder::foregroundProbeTimeoutMs);
        outcome.effectDetail = DeliveryEffectDetail{std::nullopt, std::nullopt, std::nullopt, changed,
            std::string(changed ? keyEffectUncheckedReason : traits_.foregroundUnverifiedReason)};
        if (changed) {
            outcome.effectDetail->property = traits_.checkedProperty;
            outcome.effectDetail->expected = input_;
        }
        return outcome;
    }

    // The elements the text should reach, with what they showed before; what the last read
    // showed and whether any changed.
    struct TextTarget {
        Element element;
        FocusedTextReadback::TextState before;
    };
    mutable std::vector<TextTarget> textTargets_;
    mutable FocusedTextReadback::TextState textAfter_;
    mutable bool textChanged_ = false;

    const ActionContext& context_;
    const Method method_;
    const MethodTraits traits_;
    const Snapshot current_;
    const DeliveryMode mode_;
    const std::string input_;
    const std::string digest_;
    // The request asked for the window to be restored (--restore-window).
    const bool restoreRequested_;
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

std::optional<std::string> typedTextOfKey(std::string_view key)
{
    bool shift = false;
    std::optional<std::string> mainKey;
    for (std::size_t start = 0; start <= key.size();) {
        auto end = key.find('+', start);
        if (end == std::string_view::npos)
            end = key.size();
        const auto part = UnicodeCase::lowercased(key.substr(start, end - start));
        start = end + 1;
        if (part.empty())
            continue;
        if (const auto modifier = keyModifierNamed(part)) {
            if (modifier->flag != EventFlags::shift)
                return std::nullopt;
            shift = true;
        } else {
            mainKey = part;
        }
    }
    if (!mainKey || !KeyMap::keyCode(*mainKey))
        return std::nullopt;
    if (*mainKey == "space")
        return shift ? std::nullopt : std::optional<std::string>(" ");
    if (mainKey->size() != 1)
        return std::nullopt;
    const char character = (*mainKey)[0];
    if (character >= 'a' && character <= 'z')
        return std::string(1, shift ? static_cast<char>(character - 'a' + 'A') : character);
    if (shift)
        return std::nullopt;
    return *mainKey;
}

int typedTextReadBackTimeoutMs(std::size_t utf16Units)
{
    const auto perUnit = static_cast<long long>(utf16Units) * typedTextReadBackPerUnitMs;
    return static_cast<int>(std::min<long long>(typedTextReadBackMaxMs, typedTextReadBackBaseMs + perUnit));
}

} // namespace orvane::KeyboardActions
