#pragma once
// The machine's clocks; sleeping blocks the calling thread. Stateless and safe from any thread.

#include "platform/clock.hpp"

#include <thread>

namespace orvane {

class SystemClock final : public Clock {
public:
    std::chrono::system_clock::time_point wallNow() override { return std::chrono::system_clock::now(); }
    std::chrono::steady_clock::time_point monotonicNow() override { return std::chrono::steady_clock::now(); }
    void sleep(std::chrono::milliseconds duration) override
    {
        if (duration.count() > 0)
            std::this_thread::sleep_for(duration);
    }
};

} // namespace orvane
