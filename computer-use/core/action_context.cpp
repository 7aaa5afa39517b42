#include "action_context.hpp"

#include "ax_state_digest.hpp"
#include "background_delivery_ladder.hpp"
#include "provider_error.hpp"

#include <chrono>

namespace orvane {

EventPoster& ActionContext::events() const
{
    if (!desktop.events)
        throw ProviderError::coded("accessibility_error", "input events are not available on this build");
    return *desktop.events;
}

Pasteboard& ActionContext::pasteboard() const
{
    if (!desktop.pasteboard)
        throw ProviderError::coded("accessibility_error", "the pasteboard is not available on this build");
    return *desktop.pasteboard;
}

void ActionContext::sleepMicroseconds(std::int64_t microseconds) const
{
    desktop.clock->sleep(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::microseconds(microseconds)));
}

void ActionContext::sleepMilliseconds(int milliseconds) const { desktop.clock->sleep(std::chrono::milliseconds(milliseconds)); }

std::string ActionContext::stateDigest(const Snapshot& snapshot, const ElementRecord* record) const
{
    return captureAXStateDigest(*desktop.accessibility, snapshot, record);
}

bool ActionContext::stateChanged(const std::string& before, const Snapshot& snapshot, const ElementRecord* record, int timeoutMs) const
{
    return waitUntil(timeoutMs, [&] { return stateDigest(snapshot, record) != before; });
}

bool ActionContext::waitUntil(int timeoutMs, const std::function<bool()>& probe) const
{
    // The pauses keep to the poll's schedule: a probe's own time is taken from the pause after it,
    // so the probes start at 0, 20, 40 ms however long each takes, and the poll ends when its
    // timeout has passed rather than after the timeout plus every probe's time.
    auto& clock = *desktop.clock;
    auto due = clock.monotonicNow();
    const auto sleepUntilDue = [&](int milliseconds) {
        due += std::chrono::milliseconds(milliseconds);
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - clock.monotonicNow());
        if (left.count() > 0)
            clock.sleep(left);
    };
    return BackgroundDeliveryLadder::pollForStateChange(timeoutMs, BackgroundDeliveryLadder::defaultProbeIntervalMs, probe, sleepUntilDue);
}

void ActionContext::showOverlayMove(Point to, bool enabled) const
{
    if (!enabled || !desktop.overlay || !desktop.mainLoop)
        return;
    desktop.mainLoop->post([overlay = desktop.overlay, to] { overlay->showMove(to); });
}

void ActionContext::showOverlayClick(Point at, MouseButtonSelection button, int count, bool enabled) const
{
    if (!enabled || !desktop.overlay || !desktop.mainLoop)
        return;
    desktop.mainLoop->post([overlay = desktop.overlay, at, button, count] { overlay->showClick(at, button, count); });
}

} // namespace orvane
