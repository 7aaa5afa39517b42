#include "session/serial_queue.hpp"

#include <future>

namespace orvane::simhelper {

SerialQueue::SerialQueue(std::string label) : label_(std::move(label)), thread_([this] { run(); }) {}

SerialQueue::~SerialQueue()
{
    {
        std::lock_guard guard(mutex_);
        stopping_ = true;
        work_.clear();
        delayed_.clear();
        timer_.reset();
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void SerialQueue::async(std::function<void()> work)
{
    {
        std::lock_guard guard(mutex_);
        if (stopping_)
            return;
        work_.push_back(std::move(work));
    }
    wake_.notify_all();
}

void SerialQueue::asyncAfter(std::chrono::nanoseconds delay, std::function<void()> work)
{
    {
        std::lock_guard guard(mutex_);
        if (stopping_)
            return;
        delayed_.emplace(Clock::now() + delay, std::move(work));
    }
    wake_.notify_all();
}

void SerialQueue::sync(const std::function<void()>& work)
{
    if (isCurrent()) {
        work();
        return;
    }
    std::promise<void> done;
    auto finished = done.get_future();
    {
        std::lock_guard guard(mutex_);
        if (stopping_)
            return;
        work_.push_back([&] {
            work();
            done.set_value();
        });
    }
    wake_.notify_all();
    finished.wait();
}

void SerialQueue::startTimer(std::chrono::milliseconds firstDelay, std::chrono::milliseconds period, std::function<void()> tick)
{
    {
        std::lock_guard guard(mutex_);
        if (stopping_)
            return;
        timer_ = Timer{Clock::now() + firstDelay, std::max(period, std::chrono::milliseconds(1)), std::move(tick)};
    }
    wake_.notify_all();
}

void SerialQueue::cancelTimer()
{
    std::lock_guard guard(mutex_);
    timer_.reset();
}

bool SerialQueue::hasTimer() const
{
    std::lock_guard guard(mutex_);
    return timer_.has_value();
}

bool SerialQueue::isCurrent() const
{
    return std::this_thread::get_id() == thread_.get_id();
}

void SerialQueue::run()
{
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (!work_.empty()) {
            auto work = std::move(work_.front());
            work_.pop_front();
            lock.unlock();
            work();
            lock.lock();
            continue;
        }
        if (!delayed_.empty() && Clock::now() >= delayed_.begin()->first) {
            auto work = std::move(delayed_.begin()->second);
            delayed_.erase(delayed_.begin());
            lock.unlock();
            work();
            lock.lock();
            continue;
        }
        if (timer_ && Clock::now() >= timer_->deadline) {
            const auto now = Clock::now();
            timer_->deadline += timer_->period;
            if (timer_->deadline <= now)
                timer_->deadline = now + timer_->period;
            auto tick = timer_->tick; // the tick may cancel or replace the timer
            lock.unlock();
            tick();
            lock.lock();
            continue;
        }
        std::optional<Clock::time_point> next;
        if (timer_)
            next = timer_->deadline;
        if (!delayed_.empty() && (!next || delayed_.begin()->first < *next))
            next = delayed_.begin()->first;
        if (next)
            wake_.wait_until(lock, *next);
        else
            wake_.wait(lock);
    }
}

} // namespace orvane::simhelper
