#pragma once
// The rounds of "waitFor": observe, check the condition, and until it holds or the timeout
// passes, wait for the application to announce a change, or where the platform announces
// none, for a poll interval. Every round observes afresh, so the answer is the observation in
// which the condition held, and its indexes are those of the cached snapshot.
//
// A timeout is the error "wait_timeout", which says what the last observation showed; a wait
// its client cancelled ends at its next round with "wait_cancelled".

#include "platform/clock.hpp"
#include "core/snapshot/wait_condition.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

namespace orvane::ConditionWait {

// Between rounds when the platform announces no changes.
inline constexpr std::chrono::milliseconds pollInterval{100};
// The longest wait for an announcement before observing anyway: some changes (a web page
// moving) are never announced.
inline constexpr std::chrono::milliseconds announcementBackstop{250};

struct Hooks {
    // A fresh observation of the requested window.
    std::function<Snapshot()> observe;
    // For windowTitle: the number of the application's window whose title holds the text, if one shows.
    std::function<std::optional<std::uint32_t>(const std::string& title)> windowWithTitle;
    // A fresh observation of that window.
    std::function<Snapshot(std::uint32_t windowId)> observeWindow;
    // Where the application's announcements of changes stand now; absent when the platform
    // announces none. Taken before each observation.
    std::function<std::optional<std::uint64_t>()> announcementPosition;
    // Returns true once the application announced a change after the position or the bound
    // passed; false at once when nothing was announced and the platform cannot wait (the
    // round then sleeps on the clock).
    std::function<bool(std::uint64_t position, std::chrono::milliseconds bound)> waitForAnnouncement;
    // True once the client asked for the wait to end; looked at after every round. Optional.
    std::function<bool()> cancelled;
    Clock* clock = nullptr;
};

struct Result {
    Snapshot snapshot;
    std::vector<ElementMatch> matches;
    int observations = 0;
    std::chrono::milliseconds elapsed{0};
};

// Throws "wait_timeout" when the condition did not hold within its timeout, "wait_cancelled"
// when the wait was cancelled first, and whatever an observation throws.
Result wait(const WaitCondition& condition, const Hooks& hooks);

// The answer's "waitFor" object.
nlohmann::json summaryJSON(const WaitCondition& condition, const Result& result, std::size_t matchLimit);

} // namespace orvane::ConditionWait
