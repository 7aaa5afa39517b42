#include "logic/stream_pacing.hpp"

#include <algorithm>

namespace orvane::simhelper {

std::int64_t StreamPacing::timerPeriodMs(bool damageCallbackActive, std::int64_t fps)
{
    if (damageCallbackActive)
        return damageTimerPeriodMs;
    if (fps < fastestTimerFps)
        return 1000 / std::max<std::int64_t>(fps, 1);
    return fastestTimerPeriodMs;
}

std::uint64_t StreamPacing::minimumIntervalNs(std::int64_t fps)
{
    const std::int64_t rate = std::max<std::int64_t>(fps, 1);
    if (rate > 1000000000)
        return 0;
    return 1000000000ull / static_cast<std::uint64_t>(rate);
}

bool StreamPacing::shouldEmit(const EmissionState& state, bool force, std::uint32_t seed, std::uint64_t nowNs, std::int64_t fps)
{
    if (state.pendingForceKeyframe || force)
        return true;
    if (seed == state.lastSurfaceSeed)
        return false;
    // A clock that reads earlier than the last frame counts as "too soon", never as a huge gap.
    if (nowNs < state.lastSentTimestampNs)
        return false;
    return nowNs - state.lastSentTimestampNs >= minimumIntervalNs(fps);
}

std::uint64_t StreamPacing::sentTimestampNs(std::uint64_t lastSentNs, std::uint64_t nowNs, std::int64_t fps)
{
    const std::uint64_t interval = minimumIntervalNs(fps);
    if (lastSentNs == 0 || nowNs < lastSentNs + interval || nowNs - (lastSentNs + interval) >= interval / 4)
        return nowNs;
    return lastSentNs + interval;
}

std::optional<std::uint64_t> StreamPacing::deferralNs(const EmissionState& state, std::uint32_t seed, std::uint64_t nowNs, std::int64_t fps)
{
    if (seed == state.lastSurfaceSeed || nowNs < state.lastSentTimestampNs)
        return std::nullopt;
    const std::uint64_t elapsed = nowNs - state.lastSentTimestampNs;
    const std::uint64_t interval = minimumIntervalNs(fps);
    if (elapsed >= interval)
        return std::nullopt;
    return interval - elapsed;
}

} // namespace orvane::simhelper
