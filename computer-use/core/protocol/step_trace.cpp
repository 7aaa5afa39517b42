#include "core/protocol/step_trace.hpp"

#include <cstdio>

namespace orvane {

StepTrace::StepTrace(Clock& clock, Writer write) : clock_(clock), write_(std::move(write)) {}

void StepTrace::begin(std::string_view request)
{
    std::lock_guard guard(lock_);
    request_ = request;
    begun_ = last_ = clock_.monotonicNow();
}

void StepTrace::mark(std::string_view step)
{
    std::string text;
    {
        std::lock_guard guard(lock_);
        if (request_.empty())
            return;
        const auto now = clock_.monotonicNow();
        const std::chrono::duration<double, std::milli> sinceBegin = now - begun_;
        const std::chrono::duration<double, std::milli> sinceLast = now - last_;
        last_ = now;
        text = line(request_, sinceBegin.count(), sinceLast.count(), step);
    }
    write_(text);
}

void StepTrace::end()
{
    std::lock_guard guard(lock_);
    request_.clear();
}

std::string StepTrace::line(std::string_view request, double sinceBeginMs, double sinceLastMs, std::string_view step)
{
    char times[64];
    std::snprintf(times, sizeof times, " +%.1f ms (%.1f ms) ", sinceBeginMs, sinceLastMs);
    return std::string(request) + times + std::string(step) + "\n";
}

} // namespace orvane
