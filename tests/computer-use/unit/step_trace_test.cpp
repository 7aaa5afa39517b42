// The step trace: each mark's line carries the time since its request began and since the mark
// before, and nothing is written outside a request; a request that keeps its phases gets them
// back in order, with the calls counted on its own thread during each.

#include "core/protocol/step_trace.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace orvane {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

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
    StepTrace trace(&clock, [&](const std::string& line) { lines.push_back(line); });

    trace.mark("before any request");
    clock.sleep(100ms);
    trace.begin("click", StepTrace::Keeping::linesOnly);
    clock.sleep(12ms);
    trace.mark("pre-action observation");
    clock.sleep(3ms);
    trace.mark("state digest");
    EXPECT_EQ(trace.end(), std::nullopt) << "a request that keeps no phases has no record";
    trace.mark("after the request");
    clock.sleep(5ms);
    trace.begin("typeText", StepTrace::Keeping::linesOnly);
    clock.sleep(1ms);
    trace.mark("focus check");

    EXPECT_EQ(lines,
        (std::vector<std::string>{"click +12.0 ms (12.0 ms) pre-action observation\n", "click +15.0 ms (3.0 ms) state digest\n",
            "typeText +1.0 ms (1.0 ms) focus check\n"}));
}

TEST(StepTraceTest, AKeptRequestAnswersItsPhasesInOrderWithTheCallsOfEach)
{
    SteppedClock clock;
    std::vector<std::string> lines;
    StepTrace trace(&clock, [&](const std::string& line) { lines.push_back(line); });

    trace.countCall("org.a11y.atspi.Accessible", "GetRole"); // before the request: nobody's
    trace.begin("click", StepTrace::Keeping::phases);
    clock.sleep(2ms);
    trace.mark("app lookup");
    {
        const StepTrace::Stage stage(&trace, "pre-action observation");
        trace.countCall("org.a11y.atspi.Accessible", "GetChildren");
        trace.countCall("org.a11y.atspi.Accessible", "GetChildren");
        trace.countCall("org.freedesktop.DBus.Properties", "Get");
        clock.sleep(5ms);
        trace.mark("tree read");
    }
    // Rounds of one wait make one phase.
    for (int round = 0; round < 3; ++round) {
        trace.countCall("org.a11y.atspi.Component", "GetExtents");
        clock.sleep(20ms);
        trace.mark("effect wait");
    }
    clock.sleep(1ms);
    trace.countCall("org.a11y.atspi.Text", "GetText");
    const auto record = trace.end("answer");
    trace.countCall("org.a11y.atspi.Accessible", "GetRole"); // after it: nobody's

    ASSERT_TRUE(record);
    EXPECT_EQ(StepTrace::toJSON(*record), json::parse(R"({"method": "click", "totalMs": 68.0, "dbusCalls": 7, "phases": [
        {"name": "app lookup", "startMs": 0.0, "ms": 2.0, "dbusCalls": 0, "dbus": {}},
        {"name": "pre-action observation / tree read", "startMs": 2.0, "ms": 5.0, "dbusCalls": 3,
         "dbus": {"org.a11y.atspi.Accessible.GetChildren": 2, "org.freedesktop.DBus.Properties.Get": 1}},
        {"name": "effect wait", "startMs": 7.0, "ms": 60.0, "dbusCalls": 3, "dbus": {"org.a11y.atspi.Component.GetExtents": 3}},
        {"name": "answer", "startMs": 67.0, "ms": 1.0, "dbusCalls": 1, "dbus": {"org.a11y.atspi.Text.GetText": 1}}]})"));
    // The lines name the stage as the phases do, one line per mark.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[1], "click +7.0 ms (5.0 ms) pre-action observation / tree read\n");
}

TEST(StepTraceTest, EachThreadTracesItsOwnRequestAndCallsOfOtherThreadsAreNotItsOwn)
{
    StepTrace trace(nullptr, {});
    trace.begin("getAppState", StepTrace::Keeping::phases);
    trace.countCall("org.a11y.atspi.Accessible", "GetChildren");
    std::optional<StepTrace::Record> beside;
    std::thread other([&] {
        // A call counted on a thread without a request is dropped.
        trace.countCall("org.a11y.atspi.Accessible", "GetRole");
        trace.begin("listApps", StepTrace::Keeping::phases);
        trace.countCall("org.a11y.atspi.Accessible", "GetApplication");
        trace.mark("registry");
        beside = trace.end();
    });
    other.join();
    trace.mark("tree read");
    const auto record = trace.end();

    ASSERT_TRUE(record && beside);
    ASSERT_EQ(record->phases.size(), 1u);
    EXPECT_EQ(record->phases[0].name, "tree read");
    EXPECT_EQ(record->phases[0].callsByName, (std::map<std::string, std::uint64_t>{{"org.a11y.atspi.Accessible.GetChildren", 1}}));
    ASSERT_EQ(beside->phases.size(), 1u);
    EXPECT_EQ(beside->request, "listApps");
    EXPECT_EQ(beside->phases[0].callsByName, (std::map<std::string, std::uint64_t>{{"org.a11y.atspi.Accessible.GetApplication", 1}}));
}

TEST(StepTraceTest, WithoutAWriterOnlyKeptRequestsAreTraced)
{
    SteppedClock clock;
    StepTrace trace(&clock, {});
    EXPECT_FALSE(trace.writesLines());
    trace.begin("click", StepTrace::Keeping::linesOnly);
    trace.countCall("org.a11y.atspi.Accessible", "GetChildren");
    trace.mark("tree read");
    EXPECT_EQ(trace.end("answer"), std::nullopt);

    // A request begun over one that never ended starts afresh.
    trace.begin("click", StepTrace::Keeping::phases);
    trace.countCall("org.a11y.atspi.Accessible", "GetChildren");
    trace.begin("typeText", StepTrace::Keeping::phases);
    clock.sleep(4ms);
    const auto record = trace.end();
    ASSERT_TRUE(record);
    EXPECT_EQ(StepTrace::toJSON(*record), json::parse(R"({"method": "typeText", "totalMs": 4.0, "dbusCalls": 0, "phases": []})"));
}

TEST(StepTraceTest, ALongRequestKeepsItsFirstPhasesAndSumsUpTheRest)
{
    SteppedClock clock;
    StepTrace trace(&clock, {});
    trace.begin("waitFor", StepTrace::Keeping::phases);
    const std::size_t rounds = StepTrace::maxPhasesPerRequest;
    for (std::size_t round = 0; round < rounds; ++round) {
        trace.countCall("org.a11y.atspi.Accessible", "GetChildren");
        clock.sleep(1ms);
        trace.mark("window lookup");
        clock.sleep(2ms);
        trace.mark("tree read");
    }
    const auto record = trace.end("answer");

    ASSERT_TRUE(record);
    ASSERT_EQ(record->phases.size(), StepTrace::maxPhasesPerRequest);
    const auto& first = record->phases.front();
    EXPECT_EQ(first.name, "window lookup");
    EXPECT_EQ(record->phases[StepTrace::maxPhasesPerRequest - 2].name, "window lookup");
    const auto& later = record->phases.back();
    EXPECT_EQ(later.name, StepTrace::laterStepsName);
    // Nothing is lost: the later steps' time and calls are the rest of the request's.
    const std::size_t kept = StepTrace::maxPhasesPerRequest - 1;
    EXPECT_DOUBLE_EQ(later.startMilliseconds, (kept / 2) * 3.0 + (kept % 2) * 1.0);
    EXPECT_DOUBLE_EQ(later.startMilliseconds + later.durationMilliseconds, record->totalMilliseconds);
    EXPECT_EQ(later.calls, rounds - (kept + 1) / 2);
}

} // namespace
} // namespace orvane
