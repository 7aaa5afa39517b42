#pragma once
// WindowFocusSettling waits, after an activation request, until a window is really in front:
// it activates once, then polls readiness and re-asserts focus at a slower interval until the
// window is ready or the time budget is spent. Pure logic over callbacks; the wait callback
// is the only wait, so tests run it on virtual time. A wait may end before its step (the
// platform announced a change worth checking at once) and answers the seconds it took: the
// budget and the reassertion interval count the time really waited.

#include <functional>
#include <variant>

namespace orvane::WindowFocusSettling {

inline constexpr double defaultTimeoutSeconds = 1.5;
inline constexpr double defaultPollIntervalSeconds = 0.05;
inline constexpr double defaultReassertIntervalSeconds = 0.35;

struct Ready {
    int polls = 0;
    int reassertions = 0;
    bool operator==(const Ready&) const = default;
};
struct TimedOut {
    int polls = 0;
    int reassertions = 0;
    bool operator==(const TimedOut&) const = default;
};
struct AlreadyReady {
    bool operator==(const AlreadyReady&) const = default;
};
using Outcome = std::variant<Ready, TimedOut, AlreadyReady>;

Outcome settle(double timeoutSeconds, double pollIntervalSeconds, double reassertIntervalSeconds, const std::function<bool()>& isReady,
    const std::function<void()>& activate, const std::function<void()>& reassertFocus, const std::function<double(double seconds)>& wait);

} // namespace orvane::WindowFocusSettling
