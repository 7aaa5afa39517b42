#include "scripted_main_loop.hpp"

namespace orvane {

void ScriptedMainLoop::run()
{
    std::unique_lock lock(lock_);
    for (;;) {
        changed_.wait(lock, [this] { return quitRequested_ || !ready_.empty(); });
        if (quitRequested_)
            break;
        auto work = std::move(ready_.front());
        ready_.pop_front();
        lock.unlock();
        work();
        lock.lock();
    }
    finished_ = true;
    changed_.notify_all();
}

int ScriptedMainLoop::runPending()
{
    std::unique_lock lock(lock_);
    int ran = 0;
    while (!ready_.empty()) {
        auto work = std::move(ready_.front());
        ready_.pop_front();
        lock.unlock();
        work();
        ++ran;
        lock.lock();
    }
    return ran;
}

void ScriptedMainLoop::post(std::function<void()> work)
{
    std::lock_guard lock(lock_);
    ready_.push_back(std::move(work));
    changed_.notify_all();
}

void ScriptedMainLoop::postAfter(std::chrono::milliseconds delay, std::function<void()> work)
{
    std::lock_guard lock(lock_);
    delayed_.emplace(now_ + delay, std::move(work));
}

void ScriptedMainLoop::quit()
{
    std::lock_guard lock(lock_);
    quitRequested_ = true;
    changed_.notify_all();
}

void ScriptedMainLoop::advance(std::chrono::milliseconds duration)
{
    std::lock_guard lock(lock_);
    now_ += duration;
    while (!delayed_.empty() && delayed_.begin()->first <= now_) {
        ready_.push_back(std::move(delayed_.begin()->second));
        delayed_.erase(delayed_.begin());
    }
    changed_.notify_all();
}

std::chrono::milliseconds ScriptedMainLoop::now() const
{
    std::lock_guard lock(lock_);
    return now_;
}

bool ScriptedMainLoop::hasQuit() const
{
    std::lock_guard lock(lock_);
    return finished_;
}

bool ScriptedMainLoop::waitUntilQuit(std::chrono::milliseconds bound) const
{
    std::unique_lock lock(lock_);
    return changed_.wait_for(lock, bound, [this] { return finished_; });
}

} // namespace orvane
