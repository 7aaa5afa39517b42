#pragma once
// A main loop on virtual time for tests. Work posted from any thread runs on the thread
// that calls run(); delayed work runs only when the test advances the clock past its due
// time, so a 30-second deadline costs nothing to test.

#include "platform/main_loop.hpp"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>

namespace orvane {

class ScriptedMainLoop final : public MainLoop {
public:
    void run() override;
    void post(std::function<void()> work) override;
    void postAfter(std::chrono::milliseconds delay, std::function<void()> work) override;
    void quit() override;

    // Runs the work that is ready now on the calling thread, then returns; answers how many
    // pieces of work ran. For tests that drive the loop by hand instead of running it.
    int runPending();
    // Moves virtual time forward; due work is queued for the loop in due order.
    void advance(std::chrono::milliseconds duration);
    std::chrono::milliseconds now() const;
    bool hasQuit() const;
    // Waits (bounded) until run() has returned.
    bool waitUntilQuit(std::chrono::milliseconds bound) const;

private:
    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    std::deque<std::function<void()>> ready_;
    std::multimap<std::chrono::milliseconds, std::function<void()>> delayed_;
    std::chrono::milliseconds now_{0};
    bool quitRequested_ = false;
    bool finished_ = false;
};

} // namespace orvane
