#pragma once
// The delivery ladder every input action shares: an accessibility attempt first, then input
// posted to the target process in the background, then foreground input, as far as the
// request's delivery mode allows. Each action supplies its own attempts; the ladder turns
// their results into a DeliveryOutcome. Runs on the request thread; blocks only in the
// callbacks and in the effect poll.

#include "core/actions/action_argument_validation.hpp"
#include "core/actions/delivery_outcome.hpp"

#include <functional>
#include <optional>
#include <string>

namespace orvane::BackgroundDeliveryLadder {

// How long each path watches for an action's effect (the effect poll's timeout), and how often.
inline constexpr int accessibilityProbeTimeoutMs = 40;
inline constexpr int backgroundProbeTimeoutMs = 60;
inline constexpr int foregroundProbeTimeoutMs = 40;
inline constexpr int defaultProbeIntervalMs = 20;

// Outcome reason and escalation reason when background delivery is impossible and the mode
// forbids the foreground.
inline constexpr const char* foregroundRequiredReason = "action requires foreground focus and cannot run in background delivery mode";
inline constexpr const char* keyWindowEscalationReason = "macos_view_requires_key_window";

using AccessibilityAttempt = std::function<std::optional<DeliveryOutcome>()>;
using BackgroundAttempt = std::function<std::optional<BackgroundNativeAttempt>()>;
using ForegroundDelivery = std::function<DeliveryOutcome()>;

// Empty attempt functions count as "not applicable". Errors of the callbacks pass through.
DeliveryOutcome execute(DeliveryMode mode, const AccessibilityAttempt& tryAccessibility, const BackgroundAttempt& tryBackgroundNative,
    const ForegroundDelivery& performForeground);

BackgroundNativeAttempt classifyPostedBackgroundAttempt(bool posted, bool stateChanged, const std::string& unpostedReason,
    const std::string& unverifiedReason, const std::string& escalationReason, const DeliveryEffectDetail& confirmedDetail);

// Probes at once, then every intervalMs until timeoutMs have been slept; answers the last probe.
bool pollForStateChange(int timeoutMs, int intervalMs, const std::function<bool()>& probe,
    const std::function<void(int milliseconds)>& sleepMs = {});

} // namespace orvane::BackgroundDeliveryLadder
