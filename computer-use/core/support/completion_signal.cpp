#include "core/support/completion_signal.hpp"

#include <algorithm>
#include <cmath>

namespace orvane {

void CompletionSignal::signal()
{
    std::lock_guard guard(lock_);
    done_ = true;
    signalled_.notify_all();
}

bool CompletionSignal::waitFor(Clock& clock, std::chrono::steady_clock::time_point start, std::chrono::steady_clock::duration bound)
{
    std::unique_lock guard(lock_);
    while (!done_) {
        const auto elapsed = clock.monotonicNow() - start;
        if (elapsed >= bound)
            return false;
        const auto remaining = std::chrono::duration_cast<std::chrono::steady_clock::duration>(bound - elapsed);
        signalled_.wait_for(guard, std::min<std::chrono::steady_clock::duration>(remaining, waitSlice));
    }
    return true;
}

std::chrono::steady_clock::duration durationFromSeconds(double seconds)
{
    if (!std::isfinite(seconds) || seconds <= 0)
        return std::chrono::steady_clock::duration::zero();
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
}

} // namespace orvane
