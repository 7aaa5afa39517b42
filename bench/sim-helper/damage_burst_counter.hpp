#pragma once
// Counts how often a display's picture changes: XDamage reports on its root window, one change
// per burst of reports (a browser paints a frame as several rectangles in quick succession). Runs
// its own thread and X connection from construction to stop(); for benchmarks.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace orvane::simhelper::bench {

class DamageBurstCounter {
public:
    // Reports closer than this to the previous one belong to the same change.
    static constexpr auto burstGap = std::chrono::milliseconds(3);

    explicit DamageBurstCounter(const std::string& display);
    ~DamageBurstCounter();
    DamageBurstCounter(const DamageBurstCounter&) = delete;
    DamageBurstCounter& operator=(const DamageBurstCounter&) = delete;

    bool started() const { return started_; }
    // Stops counting; the changes a second over the time counted.
    double stop();

private:
    void run(const std::string& display);

    std::atomic<bool> stopping_{false};
    std::atomic<bool> started_{false};
    std::atomic<long> changes_{0};
    std::chrono::steady_clock::time_point begin_{};
    std::chrono::steady_clock::time_point end_{};
    std::thread thread_;
};

} // namespace orvane::simhelper::bench
