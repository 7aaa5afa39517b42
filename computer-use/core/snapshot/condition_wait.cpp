#include "core/snapshot/condition_wait.hpp"

#include "core/snapshot/element_search.hpp"
#include "core/protocol/provider_error.hpp"
#include "core/snapshot/snapshot_render_heuristics.hpp"

#include <algorithm>

namespace orvane::ConditionWait {

namespace {

std::chrono::milliseconds since(Clock& clock, std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(clock.monotonicNow() - start);
}

[[noreturn]] void timedOut(const WaitCondition& condition, const std::optional<Snapshot>& last, std::size_t lastMatches)
{
    std::string message
        = "the condition " + condition.description() + " did not hold within " + std::to_string(condition.timeout.count()) + " ms";
    ProviderError::Details details{{"condition", WaitCondition::kindName(condition.kind)},
        {"timeoutMs", std::to_string(condition.timeout.count())}};
    if (last) {
        message += "; the last observation (" + last->id + ") showed window \"" + SnapshotRenderHeuristics::sanitize(last->windowTitle)
            + "\" with " + std::to_string(last->elements.size()) + " elements";
        if (condition.query)
            message += ", " + std::to_string(lastMatches) + " of them matching";
        details["lastSnapshotId"] = last->id;
    }
    throw ProviderError::detailed("wait_timeout", message, details);
}

} // namespace

Result wait(const WaitCondition& condition, const Hooks& hooks)
{
    Clock& clock = *hooks.clock;
    const auto start = clock.monotonicNow();
    const auto deadline = start + condition.timeout;
    WaitConditions::Progress progress;
    std::optional<Snapshot> last;
    std::size_t lastMatches = 0;
    Result result;
    for (;;) {
        // The tree must stay the same for a while: no announcement tells that nothing happens.
        const auto position = condition.kind == WaitCondition::Kind::stable ? std::nullopt : hooks.announcementPosition();
        if (condition.kind == WaitCondition::Kind::windowTitle) {
            if (const auto window = hooks.windowWithTitle(condition.expected)) {
                result.snapshot = hooks.observeWindow(*window);
                ++result.observations;
                result.elapsed = since(clock, start);
                return result;
            }
        } else {
            auto snapshot = hooks.observe();
            ++result.observations;
            if (WaitConditions::holds(condition, snapshot, progress, clock.monotonicNow(), result.matches)) {
                result.snapshot = std::move(snapshot);
                result.elapsed = since(clock, start);
                return result;
            }
            lastMatches = result.matches.size();
            last = std::move(snapshot);
        }
        const auto now = clock.monotonicNow();
        if (hooks.cancelled && hooks.cancelled())
            throw ProviderError::coded("wait_cancelled",
                "the wait for the condition " + condition.description() + " was cancelled after "
                    + std::to_string(since(clock, start).count()) + " ms and " + std::to_string(result.observations) + " observations");
        if (now >= deadline)
            timedOut(condition, last, lastMatches);
        const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        if (!position || !hooks.waitForAnnouncement(*position, std::min(remaining, announcementBackstop)))
            clock.sleep(std::max(std::chrono::milliseconds(1), std::min(remaining, pollInterval)));
    }
}

nlohmann::json summaryJSON(const WaitCondition& condition, const Result& result, std::size_t matchLimit)
{
    nlohmann::json summary = {
        {"condition", WaitCondition::kindName(condition.kind)},
        {"held", true},
        {"elapsedMs", result.elapsed.count()},
        {"observations", result.observations},
    };
    if (condition.query) {
        summary["matches"] = ElementSearch::matchesJSON(result.matches, matchLimit);
        summary["matchCount"] = result.matches.size();
    }
    return summary;
}

} // namespace orvane::ConditionWait
