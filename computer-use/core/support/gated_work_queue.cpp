#include "core/support/gated_work_queue.hpp"

namespace orvane {

GatedWorkQueue::GatedWorkQueue(int concurrency, std::size_t pendingLimit)
    : concurrency_(concurrency < 1 ? 1 : concurrency), pendingLimit_(pendingLimit)
{
}

GatedWorkQueue::~GatedWorkQueue()
{
    {
        std::lock_guard guard(lock_);
        pending_.clear();
    }
    for (auto& worker : workers_)
        worker.request_stop();
    available_.notify_all();
    workers_.clear();
}

bool GatedWorkQueue::submit(std::function<void()> work)
{
    std::lock_guard guard(lock_);
    if (pending_.size() >= pendingLimit_)
        return false;
    pending_.push_back(std::move(work));
    if (idleWorkers_ == 0 && static_cast<int>(workers_.size()) < concurrency_)
        workers_.emplace_back([this](std::stop_token stop) { runWorker(stop); });
    else
        available_.notify_one();
    return true;
}

void GatedWorkQueue::runWorker(std::stop_token stop)
{
    std::unique_lock guard(lock_);
    for (;;) {
        ++idleWorkers_;
        const bool hasWork = available_.wait(guard, stop, [this] { return !pending_.empty(); });
        --idleWorkers_;
        if (!hasWork)
            return;
        auto work = std::move(pending_.front());
        pending_.pop_front();
        guard.unlock();
        work();
        guard.lock();
    }
}

} // namespace orvane
