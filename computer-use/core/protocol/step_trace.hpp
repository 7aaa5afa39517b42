#pragma once
// StepTrace times the steps of one request for a person looking for where its time goes: each
// mark writes one line with the time since the request began and since the previous mark
// ("click +12.3 ms (4.1 ms) pre-action observation"). main creates one when the environment asks
// for it and passes it down in DesktopServices; without one nothing is measured or written.
// Marks come from the request thread under the provider lock; the lock here only keeps lines
// whole should two requests ever trace at once.

#include "platform/clock.hpp"

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace orvane {

class StepTrace {
public:
    using Writer = std::function<void(const std::string& line)>;

    StepTrace(Clock& clock, Writer write);

    // Starts the timing of a request named `request`.
    void begin(std::string_view request);
    // Writes a line for the step; nothing outside a request.
    void mark(std::string_view step);
    void end();

    // The line a mark writes; pure, for its test.
    static std::string line(std::string_view request, double sinceBeginMs, double sinceLastMs, std::string_view step);

private:
    Clock& clock_;
    Writer write_;
    std::mutex lock_;
    std::string request_;
    std::chrono::steady_clock::time_point begun_{};
    std::chrono::steady_clock::time_point last_{};
};

// Marks a step on the trace when there is one.
inline void traceStep(StepTrace* trace, std::string_view step)
{
    if (trace)
        trace->mark(step);
}

} // namespace orvane
