// The step trace: each mark's line carries the time since its request began and since the mark
// before, and nothing is written outside a request.

#include "core/protocol/step_trace.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvane {
namespace {

using namespace std::chrono_literals;

class SteppedClock final : public Clock {
public:
    std::chrono::system_clock::time_point wallNow() override { return {}; }
    std::chrono::steady_clock::time_point monotonicNow() override { return now; }
    void sleep(std::chrono::milliseconds duration) override { now += duration; }

    std::chrono::steady_clock::time_point now{};
};

TEST(StepTraceTest, MarksTellTheTimeSinceTheRequestBeganAndSinceTheMarkBefore)
{
    SteppedClock clock;
    std::vector<std::string> lines;
    StepTrace trace(clock, [&](const std::string& line) { lines.push_back(line); });

    trace.mark("before any request");
    clock.sleep(100ms);
    trace.begin("click");
    clock.sleep(12ms);
    trace.mark("pre-action observation");
    clock.sleep(3ms);
    trace.mark("state digest");
    trace.end();
    trace.mark("after the request");
    clock.sleep(5ms);
    trace.begin("typeText");
    clock.sleep(1ms);
    trace.mark("focus check");

    EXPECT_EQ(lines, (std::vector<std::string>{"click +12.0 ms (12.0 ms) pre-action observation\n", "click +15.0 ms (3.0 ms) state digest\n",
                         "typeText +1.0 ms (1.0 ms) focus check\n"}));
}

} // namespace
} // namespace orvane
