#pragma once
// CompletionSignal: a one-shot signal that a waiting thread waits on for at most a bound
// measured on the injected clock. The wait sleeps in short real slices and re-reads the
// clock between them, so a test that moves a ScriptedClock past the bound (from any thread)
// ends the wait at once, while the real clock simply waits. Thread-safe; shared between the
// waiter and the worker through a shared_ptr so that a worker finishing late is harmless.

#include "platform/clock.hpp"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace orvane {

class CompletionSignal {
public:
    static constexpr auto waitSlice = std::chrono::milliseconds(20);

    void signal();
    // True when signalled before `bound` of clock time has passed since `start`. Callers read
    // `start` before they start the work, so that work moving the clock on cannot slip past
    // the bound unseen.
    bool waitFor(Clock& clock, std::chrono::steady_clock::time_point start, std::chrono::steady_clock::duration bound);

private:
    std::mutex lock_;
    std::condition_variable signalled_;
    bool done_ = false;
};

// Seconds as a clock duration; negative and non-finite values count as zero.
std::chrono::steady_clock::duration durationFromSeconds(double seconds);

} // namespace orvane
