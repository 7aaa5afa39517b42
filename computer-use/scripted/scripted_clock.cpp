#include "scripted_clock.hpp"

namespace orvane {

namespace {

// Fixed origins so that answers do not depend on when a test runs.
const auto wallOrigin = std::chrono::system_clock::time_point(std::chrono::hours(24 * 365 * 50));
const auto monotonicOrigin = std::chrono::steady_clock::time_point(std::chrono::hours(1000));

} // namespace

std::chrono::system_clock::time_point ScriptedClock::wallNow()
{
    std::lock_guard guard(lock_);
    return wallOrigin + elapsed_;
}

std::chrono::steady_clock::time_point ScriptedClock::monotonicNow()
{
    std::lock_guard guard(lock_);
    return monotonicOrigin + elapsed_;
}

void ScriptedClock::sleep(std::chrono::milliseconds duration)
{
    std::lock_guard guard(lock_);
    sleeps_.push_back(duration);
    if (duration.count() > 0)
        elapsed_ += duration;
}

void ScriptedClock::advance(std::chrono::milliseconds duration)
{
    std::lock_guard guard(lock_);
    elapsed_ += duration;
}

std::chrono::milliseconds ScriptedClock::elapsed() const
{
    std::lock_guard guard(lock_);
    return elapsed_;
}

std::vector<std::chrono::milliseconds> ScriptedClock::sleeps() const
{
    std::lock_guard guard(lock_);
    return sleeps_;
}

} // namespace orvane
