#include "core/actions/click_delivery.hpp"


#include "core/accessibility/accessibility_attributes.hpp"
#include "core/actions/accessibility_click_delivery.hpp"
#include "core/actions/action_argument_validation.hpp"
#include "core/actions/background_delivery_ladder.hpp"
#include "core/actions/background_native_events.hpp"
#include "core/actions/key_modifier.hpp"
#include "core/protocol/parameter_readers.hpp"
#include "core/actions/press_expectation.hpp"
#include "core/protocol/provider_error.hpp"
#include "core/actions/synthetic_mouse_click_delivery.hpp"
#include "core/actions/target_validation.hpp"
#include "core/actions/target_window_focus.hpp"
#include "core/actions/window_only_delivery.hpp"
#include "core/windows/window_points.hpp"
#include "core/windows/window_recovery.hpp"
#include "core/accessibility/accessibility_attributes.hpp"
#include "core/actions/accessibility_click_delivery.hpp"
#include "core/actions/action_argument_validation.hpp"
#include "core/actions/background_delivery_ladder.hpp"
#include "core/actions/background_native_events.hpp"
#include "core/actions/key_modifier.hpp"
#include "core/protocol/parameter_readers.hpp"
#include "core/actions/press_expectation.hpp"
#include "core/protocol/provider_error.hpp"
#include "core/actions/synthetic_mouse_click_delivery.hpp"
#include "core/actions/target_validation.hpp"
#include "core/actions/target_window_focus.hpp"
#include "core/actions/text_click_evidence.hpp"
#include "core/actions/window_only_delivery.hpp"
#include "core/windows/window_points.hpp"
#include "core/windows/window_recovery.hpp"

namespace orvane::ClickDelivery {

namespace {

namespace Ladder = BackgroundDeliveryLadder;
namespace Synthetic = SyntheticMouseClickDelivery;
using Synthetic::RecipientObservation;

struct ClickTarget {
    Point point;
    // The element's record has no frame, so there is no point to post events at.
    bool noFrame = false;
    const ElementRecord* record = nullptr;
    std::int64_t index = 0;
};

// An element's point is where its frame is now, read from the element itself where it answers: an
// observation may reuse frames that nothing said had moved, and what moves unannounced (a box
// scrolled inside a page) would be clicked where it was.
void followElementFrame(ClickTarget& target, AccessibilityService& accessibility)
{
    if (!target.record || !target.record->element || target.noFrame)
        return;
    const auto frame = AccessibilityAttributes::absoluteFrame(accessibility, *target.record->element);
    if (frame && frame->size.width > 0 && frame->size.height > 0)
        target.point = Point{frame->minX() + frame->size.width / 2, frame->minY() + frame->size.height / 2};
}

ClickTarget clickTarget(const JSONParams& params, const Snapshot& current)
{
    ClickTarget target;
    if (optionalString(params, "targetSource") == "perception") {
        const auto center = targetBoundsCenter(params, current);
        if (!center)
            throw ProviderError::coded("invalid_argument", "perception click requires valid targetBounds");
        target.point = *center;
    } else if (const auto index = optionalInteger(params, "elementIndex")) {
        target.index = *index;
        target.record = SnapshotElements::element(current, *index).get();
        if (const auto point = WindowPoints::elementPoint(*target.record, current))
            target.point = *point;
        else
            target.noFrame = true;
    } else {
        target.point = WindowPoints::coordinatePoint(params, current);
    }
    return target;
}

bool selectElement(AccessibilityService& accessibility, const Element& element)
{
    const auto settable = accessibility.isAttributeSettable(element, "AXSelected");
    if (settable.result != AccessibilityResult::success || !settable.value.value_or(false))
        return false;
    return accessibility.setAttributeValue(element, "AXSelected", AccessibilityValue(true)) == AccessibilityResult::success;
}

std::string fenceFailureMessage(const Synthetic::FenceFailure& failure)
{
    const auto current = failure.actual
        ? "pid " + std::to_string(failure.actual->ownerPID) + " window " + std::to_string(failure.actual->windowID)
        : std::string("no focused window");
    const auto advice = failure.deliveredPresses > 0 ? std::to_string(failure.deliveredPresses)
            + " press(es) may already have been delivered; run get-app-state and verify state before retrying"
                                                     : std::string("bring the target window forward, run get-app-state again, and retry");
    return "coordinate click aborted because target pid " + std::to_string(failure.expected.ownerPID) + " window "
        + std::to_string(failure.expected.windowID) + " is no longer the focused topmost recipient (current: " + current + "); " + advice;
}

int mouseType(const Synthetic::Step& step, MouseButtonSelection button)
{
    switch (step.kind) {
    case Synthetic::Step::Kind::move:
        return MouseEventType::mouseMoved;
    case Synthetic::Step::Kind::buttonDown:
        return BackgroundNativeEvents::mouseDownType(button);
    case Synthetic::Step::Kind::buttonUp:
        return BackgroundNativeEvents::mouseUpType(button);
    }
    return MouseEventType::mouseMoved;
}

} // namespace

std::optional<Point> targetBoundsCenter(const JSONParams& params, const Snapshot& snapshot)
{
    const auto bounds = TargetValidation::targetBounds(params);
    if (!bounds)
        return std::nullopt;
    return Point{snapshot.windowBounds.minX() + bounds->origin.x + bounds->size.width / 2,
        snapshot.windowBounds.minY() + bounds->origin.y + bounds->size.height / 2};
}

DeliveryOutcome click(const ActionContext& context, const JSONParams& params)
{
    const auto current = context.currentSnapshot(params, true);
    const auto mode = deliveryModeParameter(params);
    const bool overlay = optionalFlag(params, "overlay", true);
    const auto button = validatedOrThrow(ActionArgumentValidation::mouseButton(optionalString(params, "mouseButton")));
    const auto clickCount
        = validatedOrThrow(ActionArgumentValidation::positiveInteger(optionalNumber(params, "clickCount"), 1, "clickCount"));
    if (clickCount > Synthetic::maxClickCount)
        throw ProviderError::coded("invalid_argument", "clickCount must be at most " + std::to_string(Synthetic::maxClickCount));
    const int presses = static_cast<int>(clickCount);
    const auto modifiers = parseModifiers(optionalString(params, "modifiers"));
    const auto flags = modifierFlags(modifiers);
    auto& accessibility = *context.desktop.accessibility;
    auto target = clickTarget(params, current);
    followElementFrame(target, accessibility);
    const auto* record = target.record;
    const auto digest = context.stateDigest(current, record);
    context.trace("state digest");
    const Synthetic::Recipient recipient{current.app.pid, current.windowId};

    // A single left click on an element is a press: what it should change is read from the
    // element before anything is delivered.
    std::optional<PressExpectation::ElementState> pressedBefore;
    auto pressChange = PressExpectation::Change::windowChange;
    if (record && record->element && button == MouseButtonSelection::left && presses == 1) {
        pressedBefore = PressExpectation::read(accessibility, *record->element);
        pressChange = PressExpectation::expectedChange(*pressedBefore);
    }
    const bool pressOfState = pressChange != PressExpectation::Change::windowChange;
    // Watches for the click's effect: the element's expected state where there is one, else any
    // change of the digest. Answers whether the effect showed and whether anything changed.
    const auto watch = [&](int timeoutMs, const std::function<bool()>& handledUnwatched = {}) -> std::pair<bool, bool> {
        if (!pressOfState) {
            const bool changed = context.stateChanged(digest, current, record, timeoutMs, handledUnwatched);
            return {changed, changed};
        }
        const bool shown = context.waitUntil(timeoutMs, current.app.pid, [&] {
            return PressExpectation::showsExpectedChange(pressChange, *pressedBefore,
                PressExpectation::read(accessibility, *record->element));
        });
        return {shown, shown || context.stateDigest(current, record) != digest};
    };

    const auto tryAccessibility = [&]() -> std::optional<DeliveryOutcome> {
        if (!record || !record->element || !modifiers.empty() || !hasAccessibilityAction(button))
            return std::nullopt;
        const auto& element = *record->element;
        const auto name = AccessibilityClickDelivery::perform(
            button, presses,
            [&](const std::string& action) { return AccessibilityAttributes::performAction(accessibility, element, action); },
            [&] { return selectElement(accessibility, element); });
        context.trace("accessibility action");
        if (!name)
            return std::nullopt;
        const auto [shown, changed] = watch(Ladder::accessibilityProbeTimeoutMs);
        context.trace(shown ? "effect shown" : "effect wait ended without it");
        auto outcome = DeliveryOutcome::observed(DeliveryPath::accessibility, shown,
            changed ? PressExpectation::unchangedStateReason : "ax_action_no_observable_change", "action", *name);
        outcome.effectDetail->treeChanged = changed;
        outcome.actionName = *name;
        return outcome;
    };

    const auto tryBackgroundNative = [&]() -> std::optional<BackgroundNativeAttempt> {
        if (target.noFrame)
            return std::nullopt;
        if (current.withoutAccessibility)
            return WindowOnlyDelivery::backgroundAttempt();
        context.showOverlayClick(target.point, button, presses, overlay);
        const bool posted = BackgroundNativeEvents::postBackgroundClick(
            context.events(), [&](std::int64_t microseconds) { context.sleepMicroseconds(microseconds); }, target.point, button, presses,
            flags, current.app.pid, current.windowId, backgroundInterEventPauseMicroseconds);
        context.trace("background events posted");
        const auto [shown, changed] = posted ? watch(Ladder::backgroundProbeTimeoutMs) : std::pair{false, false};
        if (posted)
            context.trace(shown ? "effect shown" : "effect wait ended without it");
        if (!shown && changed)
            return BackgroundNativeAttempt::deliveredUnconfirmed(DeliveryEffectDetail{.treeChanged = true,
                .reason = PressExpectation::unchangedStateReason});
        return Ladder::classifyPostedBackgroundAttempt(posted, shown, "failed to construct isolated background mouse event",
            "background_click_unverified", Ladder::keyWindowEscalationReason, DeliveryEffectDetail{.treeChanged = true});
    };

    const auto performForeground = [&]() -> DeliveryOutcome {
        if (target.noFrame) {
            if (record)
                throw ProviderError::coded("element_not_clickable", "element " + std::to_string(target.index) + " has no clickable frame");
            throw ProviderError::coded("invalid_argument", "click requires target coordinates or frame");
        }
        WindowPoints::requireInsideWindow(current, target.point, "click");
        WindowRecovery::recoverWindow(context.desktop, current.app, current.windowId, current.windowBounds,
            WindowRecovery::RecoveryUse::input);
        context.trace("window recovery");
        auto& events = context.events();
        const auto source = events.createSource(EventSourceState::combinedSession);
        if (!source)
            throw ProviderError::coded("accessibility_error", "failed to create event source");
        SyntheticClickRecipients recipients(context.desktop, context.selfPid);
        const bool routedOnReturn = events.postCompletion() == PostCompletion::routedByServer;
        const auto currentObservation = [&] {
            const auto observed = [&] {
                if (current.withoutAccessibility)
                    return WindowOnlyDelivery::pointerRecipient(*context.desktop.windowServer, recipient, target.point, context.selfPid);
                const auto focused = recipients.focusedSyntheticClickRecipient(current.app.pid);
                if (focused.kind != RecipientObservation::Kind::focused || focused.recipient != recipient)
                    return focused;
                const auto hit = recipients.hitTestSyntheticClickRecipient(target.point, current.app.pid);
                return hit.kind == RecipientObservation::Kind::focused ? hit : RecipientObservation::unavailable();
            }();
            context.trace("recipient check");
            return observed;
        };
        const auto makeEvent = [&](const Synthetic::Step& step) {
            auto event
                = events.createMouseEvent(source, mouseType(step, button), target.point, BackgroundNativeEvents::mouseButtonNumber(button));
            if (!event)
                throw ProviderError::coded("accessibility_error", "failed to create mouse event");
            event->flags = flags;
            if (step.kind != Synthetic::Step::Kind::move && step.pressIndex > 0)
                event->integerFields[EventField::mouseEventClickState] = step.pressIndex;
            return *event;
        };
        try {
            Synthetic::deliver(
                presses, recipient, currentObservation, makeEvent,
                [&](const InputEvent& event) {
                events.post(event);
                context.trace("event posted");
                },
                [&](std::int64_t microseconds) {
                // The pauses let the window server route each event before the recipient is
                // checked again; where a post returns only once the server routed it, they
                // would be idle.
                if (routedOnReturn)
                    return;
                context.sleepMicroseconds(microseconds);
                context.trace("pause between events");
            });
        } catch (const Synthetic::FenceFailure& failure) {
            throw ProviderError::coded("window_not_focused", fenceFailureMessage(failure));
        }
        context.showOverlayClick(target.point, button, presses, overlay);
        // A left click into the focused text places its caret and changes nothing the digest
        // reads: the wait ends once the caret is where the click puts it.
        bool caretPlaced = false;
        const auto caretPlacedByClick = [&] {
            caretPlaced = caretPlaced || TextClickEvidence::caretPlacedAt(accessibility, current.app.pid, target.point);
            return caretPlaced;
        };
        const auto [shown, changed] = watch(Ladder::foregroundProbeTimeoutMs,
            button == MouseButtonSelection::left ? std::function<bool()>(caretPlacedByClick) : std::function<bool()>());
        context.trace(shown ? "effect shown" : caretPlaced ? "effect wait ended with the caret placed" : "effect wait ended without it");
        auto outcome = DeliveryOutcome::observed(DeliveryPath::synthetic, shown,
            changed ? PressExpectation::unchangedStateReason : "synthetic_input");
        outcome.effectDetail->treeChanged = changed;
        if (record)
            outcome.fallbackReason = "actionUnsupported";
        return outcome;
    };

    auto outcome = Ladder::execute(mode, tryAccessibility, tryBackgroundNative, performForeground);
    // A change elsewhere in the tree does not show that the element's state changed.
    if (pressOfState)
        outcome.treeChange = TreeChangeEvidence::notEvidence;
    return outcome;
}

} // namespace orvane::ClickDelivery
