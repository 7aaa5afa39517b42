#pragma once
// Polling for end-to-end tests: something a real desktop does asynchronously, checked again
// and again until it holds or a bound passes.

#include <chrono>
#include <functional>
#include <thread>

namespace orvane::testing {

// Polls `check` every `interval` until it holds or `bound` passes; answers its last result.
inline bool eventually(std::chrono::milliseconds bound, const std::function<bool()>& check,
    std::chrono::milliseconds interval = std::chrono::milliseconds(100))
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!check()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(interval);
    }
    return true;
}

} // namespace orvane::testing
