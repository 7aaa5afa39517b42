#include "core/protocol/blocking_async.hpp"

#include <condition_variable>
#include <mutex>

namespace orvane::BlockingAsync {

namespace {

struct Running {
    std::mutex lock;
    std::condition_variable changed;
    std::size_t count = 0;
};

// Never destroyed: detached threads may end after static destruction began.
Running& running()
{
    static auto* state = new Running();
    return *state;
}

} // namespace

ProviderError timeoutError()
{
    return ProviderError::coded("action_timeout", "screenshot capture timed out");
}

void operationStarted()
{
    std::lock_guard guard(running().lock);
    ++running().count;
}

void operationEnded()
{
    auto& state = running();
    std::lock_guard guard(state.lock);
    if (--state.count == 0)
        state.changed.notify_all();
}

bool waitUntilNoneRuns(std::chrono::milliseconds bound)
{
    auto& state = running();
    std::unique_lock guard(state.lock);
    return state.changed.wait_for(guard, bound, [&state] { return state.count == 0; });
}

} // namespace orvane::BlockingAsync
