// The table `computer-use --trace` prints: one line per phase in the answer's order, the calls
// of a phase most frequent first, and a trace of another shape shown as far as it goes.

#include "client/trace_table.hpp"

#include <gtest/gtest.h>

namespace orvane::client {
namespace {

using nlohmann::json;

TEST(TraceTableTest, ShowsEachPhaseWithItsMostFrequentCalls)
{
    const auto trace = json::parse(R"({"method": "click", "totalMs": 82.1, "dbusCalls": 16, "phases": [
        {"name": "app lookup", "startMs": 0, "ms": 1.25, "dbusCalls": 0, "dbus": {}},
        {"name": "pre-action observation / tree read", "startMs": 1.25, "ms": 30.5, "dbusCalls": 15,
         "dbus": {"a.One": 1, "a.Two": 2, "a.Three": 3, "a.Four": 4, "a.Five": 5}},
        {"name": "answer", "startMs": 31.75, "ms": 50.35, "dbusCalls": 1, "dbus": {"b.Ping": 1}}]})");
    EXPECT_EQ(TraceTable::render(trace),
        "trace of click: 82.10 ms, 16 D-Bus calls\n"
        "     start        ms   calls  phase\n"
        "      0.00      1.25       0  app lookup\n"
        "      1.25     30.50      15  pre-action observation / tree read\n"
        "                              a.Five 5, a.Four 4, a.Three 3, a.Two 2, 1 more\n"
        "     31.75     50.35       1  answer\n"
        "                              b.Ping 1\n");
}

TEST(TraceTableTest, ATraceOfAnotherShapeShowsWhatItHas)
{
    struct Case {
        const char* name;
        json trace;
        std::string table;
    };
    const Case cases[] = {
        {"not an object", json("slow"), "trace: none\n"},
        {"no phases", json::parse(R"({"method": "handshake"})"),
            "trace of handshake: 0.00 ms, 0 D-Bus calls\n     start        ms   calls  phase\n"},
        {"a phase without numbers or calls", json::parse(R"({"method": "x", "totalMs": 1, "phases": [{"name": "odd", "dbus": []}, 7]})"),
            "trace of x: 1.00 ms, 0 D-Bus calls\n     start        ms   calls  phase\n      0.00      0.00       0  odd\n"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(TraceTable::render(testCase.trace), testCase.table);
    }
}

} // namespace
} // namespace orvane::client
