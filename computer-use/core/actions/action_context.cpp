#include "core/actions/action_context.hpp"

#include "core/snapshot/ax_state_digest.hpp"
#include "core/actions/background_delivery_ladder.hpp"
#include "core/protocol/provider_error.hpp"

#include <algorithm>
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

void ActionContext::sleepMilliseconds(int milliseconds) const
{
    desktop.clock->sleep(std::chrono::milliseconds(milliseconds));
}

std::string ActionContext::stateDigest(const Snapshot& snapshot, const ElementRecord* record) const
{
    return captureAXStateDigest(*desktop.accessibility, snapshot, record);
}

bool ActionContext::stateChanged(const std::string& before, const Snapshot& snapshot, const ElementRecord* record, int timeoutMs,
    const std::function<bool()>& handledUnwatched) const
{
    return waitUntil(
        timeoutMs, snapshot.app.pid, [&] { return stateDigest(snapshot, record) != before; }, handledUnwatched);
}

bool ActionContext::waitUntil(int timeoutMs, std::int32_t pid, const std::function<bool()>& probe,
    const std::function<bool()>& handledUnwatched) const
{
    auto& clock = *desktop.clock;
    auto& accessibility = *desktop.accessibility;
    const auto interval = std::chrono::milliseconds(BackgroundDeliveryLadder::defaultProbeIntervalMs);
    const auto deadline = clock.monotonicNow() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    // The poll's schedule when nothing is announced: a probe at every interval from the start.
    auto due = clock.monotonicNow();
    for (;;) {
        // Taken before the probe, so that a change announced while it reads is not missed.
        const auto position = accessibility.announcementPosition(pid);
        // Asked before the probe, so that the probe reads what the application did by then.
        const bool handled = handledUnwatched && handledUnwatched();
        if (probe())
            return true;
        const auto now = clock.monotonicNow();
        if (handled || now >= deadline)
            return false;
        while (due <= now)
            due += interval;
        const auto until = std::min(due, deadline);
        const auto left = std::max(std::chrono::ceil<std::chrono::milliseconds>(until - now), std::chrono::milliseconds(1));
        if (position && accessibility.waitForAnnouncement(pid, *position, left))
            continue;
        clock.sleep(left);
    }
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
