#pragma once
// GatedWorkQueue runs submitted work on at most `concurrency` threads of its own, in
// submission order, with at most `pendingLimit` items waiting. Threads start on demand and
// stay for the queue's life. Destroying the queue drops the work not yet started and waits
// for the running work to return, so work must be bounded or cancellable by its submitter.
// submit() is safe from any thread.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace orvane {

class GatedWorkQueue {
public:
    GatedWorkQueue(int concurrency, std::size_t pendingLimit);
    ~GatedWorkQueue();
    GatedWorkQueue(const GatedWorkQueue&) = delete;
    GatedWorkQueue& operator=(const GatedWorkQueue&) = delete;

    // False when the queue is full or shutting down; the work is then not run.
    [[nodiscard]] bool submit(std::function<void()> work);

private:
    void runWorker(std::stop_token stop);

    const int concurrency_;
    const std::size_t pendingLimit_;
    std::mutex lock_;
    std::condition_variable_any available_;
    std::deque<std::function<void()>> pending_;
    int idleWorkers_ = 0;
    // Last member: its threads stop and join before the state above goes.
    std::vector<std::jthread> workers_;
};

} // namespace orvane
