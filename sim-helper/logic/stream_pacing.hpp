#pragma once
// When the stream emits a frame: the tick timer's period, the minimum interval between two
// frames, and the emission test (a changed surface seed, not sooner than the interval, unless
// a key frame is forced).

#include <cstdint>
#include <optional>

namespace orvane::simhelper::StreamPacing {

inline constexpr std::int64_t damageTimerPeriodMs = 50;
inline constexpr std::int64_t fastestTimerPeriodMs = 16;
// At this rate or faster the timer runs at its fastest period.
inline constexpr std::int64_t fastestTimerFps = 63;

std::int64_t timerPeriodMs(bool damageCallbackActive, std::int64_t fps);
std::uint64_t minimumIntervalNs(std::int64_t fps);

struct EmissionState {
    bool pendingForceKeyframe = false;
    std::uint32_t lastSurfaceSeed = 0;
    std::uint64_t lastSentTimestampNs = 0;
};

// Whether a tick at `nowNs` with the surface's `seed` emits a frame. Forced emissions and a
// pending key frame ignore both the seed and the interval.
bool shouldEmit(const EmissionState& state, bool force, std::uint32_t seed, std::uint64_t nowNs, std::int64_t fps);

// The time recorded for a frame sent at `nowNs`. A frame sent shortly after its interval ended
// (by less than a quarter of an interval: a late wake-up) is booked at the end of the interval,
// so that scheduling jitter does not pull the rate below `fps`; the rate never exceeds it.
std::uint64_t sentTimestampNs(std::uint64_t lastSentNs, std::uint64_t nowNs, std::int64_t fps);

// When a changed screen came too soon after the last frame: how long until it may be sent, so
// that the change goes out at the end of the interval instead of waiting for the next tick.
// Nothing when the screen did not change or the frame may go now.
std::optional<std::uint64_t> deferralNs(const EmissionState& state, std::uint32_t seed, std::uint64_t nowNs, std::int64_t fps);

} // namespace orvane::simhelper::StreamPacing
