#include "core/windows/window_focus_settling.hpp"

#include <algorithm>

namespace orvane::WindowFocusSettling {

namespace {

constexpr double minimumPollSeconds = 0.001;
// Floating-point sums of poll steps fall a hair short of the interval they add up to.
constexpr double reassertSlackSeconds = 1e-9;

} // namespace

Outcome settle(double timeoutSeconds, double pollIntervalSeconds, double reassertIntervalSeconds, const std::function<bool()>& isReady,
    const std::function<void()>& activate, const std::function<void()>& reassertFocus, const std::function<double(double seconds)>& wait)
{
    if (isReady())
        return AlreadyReady{};
    activate();
    if (isReady())
        return Ready{0, 0};
    if (timeoutSeconds <= 0)
        return TimedOut{0, 0};
    const double poll = std::max(pollIntervalSeconds, minimumPollSeconds);
    const double reassertEvery = std::max(reassertIntervalSeconds, poll);
    int polls = 0;
    int reassertions = 0;
    double elapsed = 0;
    double sinceReassertion = 0;
    for (;;) {
        const double step = std::min(timeoutSeconds - elapsed, poll);
        const double waited = std::clamp(wait(step), 0.0, step);
        ++polls;
        elapsed += waited;
        sinceReassertion += waited;
        if (isReady())
            return Ready{polls, reassertions};
        if (elapsed >= timeoutSeconds)
            return TimedOut{polls, reassertions};
        if (sinceReassertion + reassertSlackSeconds >= reassertEvery) {
            reassertFocus();
            ++reassertions;
            if (isReady())
                return Ready{polls, reassertions};
            sinceReassertion = 0;
        }
    }
}

} // namespace orvane::WindowFocusSettling
