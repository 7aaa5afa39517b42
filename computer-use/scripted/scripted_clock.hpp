#pragma once
// A clock on virtual time for tests: sleeping moves time forward at once, and a test (or a
// scripted backend's hook, on any thread) can move it forward too, so that 3 s capture bounds
// and 2 s settling loops cost nothing. Thread-safe.

#include "platform/clock.hpp"

#include <mutex>
#include <vector>

namespace orvane {

class ScriptedClock final : public Clock {
public:
    std::chrono::system_clock::time_point wallNow() override;
    std::chrono::steady_clock::time_point monotonicNow() override;
    void sleep(std::chrono::milliseconds duration) override;

    void advance(std::chrono::milliseconds duration);
    // Virtual time passed since the clock was made.
    std::chrono::milliseconds elapsed() const;
    // Every sleep asked for, in order.
    std::vector<std::chrono::milliseconds> sleeps() const;

private:
    mutable std::mutex lock_;
    std::chrono::milliseconds elapsed_{0};
    std::vector<std::chrono::milliseconds> sleeps_;
};

} // namespace orvane
