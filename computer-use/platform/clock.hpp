#pragma once
// Time as the provider sees it: injected so that tests of expiry and settling run instantly.

#include <chrono>

namespace orvane {

class Clock {
public:
    virtual ~Clock() = default;

    virtual std::chrono::system_clock::time_point wallNow() = 0;
    virtual std::chrono::steady_clock::time_point monotonicNow() = 0;
    virtual void sleep(std::chrono::milliseconds duration) = 0;
};

} // namespace orvane
