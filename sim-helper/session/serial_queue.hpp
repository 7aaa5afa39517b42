#pragma once
// A serial work queue on its own thread, with at most one repeating timer. Work runs one item
// at a time in the order it was queued; the timer's ticks run on the same thread between
// items, so everything on one queue is serialised.
//
// Thread rules: every method may be called from any thread. `sync` called from the queue's own
// thread runs the work inline. Destroying the queue drops work not yet started, cancels the
// timer and waits for the running item to finish.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace orvane::simhelper {

class SerialQueue {
public:
    explicit SerialQueue(std::string label);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void async(std::function<void()> work);
    // Queues `work` to run once `delay` has passed (after the work queued before it is due).
    void asyncAfter(std::chrono::nanoseconds delay, std::function<void()> work);
    void sync(const std::function<void()>& work);
    // Replaces any running timer: first tick after `firstDelay`, then every `period`. A tick
    // that falls behind is skipped rather than run twice.
    void startTimer(std::chrono::milliseconds firstDelay, std::chrono::milliseconds period, std::function<void()> tick);
    void cancelTimer();
    bool hasTimer() const;
    bool isCurrent() const;
    const std::string& label() const { return label_; }

private:
    using Clock = std::chrono::steady_clock;
    struct Timer {
        Clock::time_point deadline;
        std::chrono::milliseconds period;
        std::function<void()> tick;
    };

    void run();

    std::string label_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> work_;
    std::multimap<Clock::time_point, std::function<void()>> delayed_;
    std::optional<Timer> timer_;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace orvane::simhelper
