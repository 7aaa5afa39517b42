#include "core/actions/background_delivery_ladder.hpp"

#include <algorithm>
#include <chrono>
#include <thread>

namespace orvane::BackgroundDeliveryLadder {

namespace {

DeliveryOutcome backgroundOutcome(ActionEffect effect, std::string reason, std::string escalationReason)
{
    DeliveryOutcome outcome;
    outcome.deliveryPath = DeliveryPath::backgroundNative;
    outcome.effect = effect;
    outcome.effectDetail = DeliveryEffectDetail{.treeChanged = false, .reason = std::move(reason)};
    outcome.escalation = DeliveryEscalation::foreground(std::move(escalationReason));
    return outcome;
}

} // namespace

DeliveryOutcome execute(DeliveryMode mode, const AccessibilityAttempt& tryAccessibility, const BackgroundAttempt& tryBackgroundNative,
    const ForegroundDelivery& performForeground)
{
    if (mode == DeliveryMode::foreground)
        return performForeground();
    if (tryAccessibility) {
        if (auto outcome = tryAccessibility())
            return std::move(*outcome);
    }
    std::optional<BackgroundNativeAttempt> attempt;
    if (tryBackgroundNative)
        attempt = tryBackgroundNative();
    if (!attempt) {
        if (mode == DeliveryMode::background)
            return backgroundOutcome(ActionEffect::refused, foregroundRequiredReason, keyWindowEscalationReason);
        return performForeground();
    }
    if (auto* confirmed = std::get_if<BackgroundNativeAttempt::Confirmed>(&attempt->state)) {
        DeliveryOutcome outcome;
        outcome.deliveryPath = DeliveryPath::backgroundNative;
        outcome.effect = ActionEffect::confirmed;
        outcome.effectDetail = std::move(confirmed->detail);
        return outcome;
    }
    if (auto* unconfirmed = std::get_if<BackgroundNativeAttempt::DeliveredUnconfirmed>(&attempt->state)) {
        DeliveryOutcome outcome;
        outcome.deliveryPath = DeliveryPath::backgroundNative;
        outcome.effect = ActionEffect::unverifiable;
        outcome.effectDetail = std::move(unconfirmed->detail);
        outcome.treeChange = TreeChangeEvidence::notEvidence;
        return outcome;
    }
    if (auto* unverifiable = std::get_if<BackgroundNativeAttempt::DeliveredUnverifiable>(&attempt->state))
        return backgroundOutcome(ActionEffect::unverifiable, unverifiable->reason, unverifiable->escalationReason);
    const auto& foreground = std::get<BackgroundNativeAttempt::RequiresForeground>(attempt->state);
    if (mode == DeliveryMode::background)
        return backgroundOutcome(ActionEffect::refused, foreground.reason, foreground.escalationReason);
    return performForeground();
}

BackgroundNativeAttempt classifyPostedBackgroundAttempt(bool posted, bool stateChanged, const std::string& unpostedReason,
    const std::string& unverifiedReason, const std::string& escalationReason, const DeliveryEffectDetail& confirmedDetail)
{
    if (!posted)
        return BackgroundNativeAttempt::requiresForeground(unpostedReason, escalationReason);
    if (stateChanged)
        return BackgroundNativeAttempt::confirmed(confirmedDetail);
    return BackgroundNativeAttempt::deliveredUnverifiable(unverifiedReason, escalationReason);
}

bool pollForStateChange(int timeoutMs, int intervalMs, const std::function<bool()>& probe,
    const std::function<void(int milliseconds)>& sleepMs)
{
    if (probe())
        return true;
    if (timeoutMs < 1 || intervalMs < 1)
        return false;
    int elapsed = 0;
    while (true) {
        const int step = std::min(timeoutMs - elapsed, intervalMs);
        if (sleepMs)
            sleepMs(step);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(step));
        elapsed += step;
        const bool changed = probe();
        if (changed || elapsed >= timeoutMs)
            return changed;
    }
}

} // namespace orvane::BackgroundDeliveryLadder
