// "trace": true through the whole provider on the scripted desktop: the answer gains "trace" with
// the request's phases in order, each with the accessibility calls sent during it (the scripted
// service counts its calls as the real backend counts its D-Bus calls); without the parameter
// every answer is as before, and a value that is not a bool is refused.

#include "provider/provider.hpp"
#include "scripted_desktop_fixture.hpp"

#include <numeric>

namespace orvane {
namespace {

using nlohmann::json;
using N = ScriptedNode;

constexpr std::int32_t notesPid = 412;
constexpr std::uint32_t notesWindow = 7;

class RequestTraceTest : public testing::ScriptedDesktopTest {
protected:
    RequestTraceTest()
    {
        windows_.setDisplays({{Rect{{0, 0}, {1440, 900}}, 1, true}});
        workspace_.add({.pid = notesPid, .localizedName = "Notes", .bundleIdentifier = "com.example.notes", .isActive = true});
        windows_.add(ScriptedWindowServer::window(notesWindow, notesPid, Rect{{100, 100}, {400, 300}}, "notes.txt"));
        app_ = accessibility_.addApplication(notesPid, "Notes",
            {
                N("AXWindow")
                    .key("doc")
                    .title("notes.txt")
                    .attribute("AXWindowNumber", std::int64_t{notesWindow})
                    .frame(100, 100, 400, 300)
                    .children({
                        N("AXButton").key("clear").title("Clear").actions({"AXPress"}).frame(110, 200, 60, 20),
                        N("AXStaticText").key("status").value(std::string("ready")).frame(110, 230, 200, 20),
                    }),
            });
        accessibility_.setFocusedApplication(notesPid);
        accessibility_.setAttribute(app_, "AXFocusedWindow", accessibility_.element("doc"));
        accessibility_.setCallCounter(&trace_);
    }
    ~RequestTraceTest() override { accessibility_.setCallCounter(nullptr); }

    static std::vector<std::string> phaseNames(const json& trace)
    {
        std::vector<std::string> names;
        for (const auto& phase : trace["phases"])
            names.push_back(phase["name"]);
        return names;
    }

    std::vector<std::string> lines_;
    StepTrace trace_{&clock_, [this](const std::string& line) { lines_.push_back(line); }};
    Provider provider_{[this] {
        ProviderEnvironment environment{.platform = "linux",
            .workspace = &workspace_,
            .accessibility = &accessibility_,
            .selfPid = selfPid,
            .displayServer = "x11",
            .desktop = services()};
        environment.desktop.stepTrace = &trace_;
        return environment;
    }()};
    Element app_;
};

TEST_F(RequestTraceTest, AForegroundClickAnswersItsPhasesInOrderWithEachCallInItsPhase)
{
    (void)provider_.handle("getAppState", {{"app", "Notes"}, {"noScreenshot", true}});
    // The click's effect: the window's title changes once the button is released.
    events_.setReaction([this](const PostedEvent& posted) {
        if (posted.event.mouseType == 2)
            accessibility_.setAttribute(accessibility_.element("doc"), "AXTitle", std::string("notes.txt (cleared)"));
    });
    lines_.clear();
    const int callsBefore = accessibility_.totalCalls();
    const auto answer = provider_.handle("click",
        {{"app", "Notes"}, {"x", 30}, {"y", 110}, {"delivery", "foreground"}, {"noScreenshot", true}, {"trace", true}});
    const int calls = accessibility_.totalCalls() - callsBefore;

    ASSERT_TRUE(answer.contains("trace"));
    const auto& trace = answer["trace"];
    EXPECT_EQ(trace["method"], "click");
    EXPECT_EQ(phaseNames(trace),
        (std::vector<std::string>{"app lookup", "pre-action observation / accessibility check", "pre-action observation / window lookup",
            "pre-action observation / tree prefetch", "pre-action observation / tree read", "pre-action observation / target check",
            "state digest", "window settled", "window recovery", "event posted", "pause between events", "recipient check", "event posted",
            "pause between events", "event posted", "recipient check", "pause between events", "effect shown", "delivered and verified",
            "post-action observation / accessibility check", "post-action observation / window lookup",
            "post-action observation / tree prefetch", "post-action observation / tree read", "render", "answer"}));

    // Every call of the request is in exactly one phase; the trees' reads are where the
    // observations read the tree, and nothing reads while the answer is rendered.
    std::uint64_t phaseCalls = 0;
    std::map<std::string, std::uint64_t> byName;
    double end = 0;
    for (const auto& phase : trace["phases"]) {
        SCOPED_TRACE(phase["name"].get<std::string>());
        phaseCalls += phase["dbusCalls"].get<std::uint64_t>();
        std::uint64_t named = 0;
        for (const auto& [call, count] : phase["dbus"].items()) {
            named += count.get<std::uint64_t>();
            byName[call] += count.get<std::uint64_t>();
        }
        EXPECT_EQ(named, phase["dbusCalls"].get<std::uint64_t>());
        // The phases follow each other without a gap.
        EXPECT_DOUBLE_EQ(phase["startMs"].get<double>(), end);
        end = phase["startMs"].get<double>() + phase["ms"].get<double>();
        const auto name = phase["name"].get<std::string>();
        if (name.ends_with("tree read")) {
            EXPECT_GT(phase["dbusCalls"].get<std::uint64_t>(), 0u);
        }
        if (name == "render" || name == "answer" || name == "event posted" || name == "pause between events") {
            EXPECT_EQ(phase["dbusCalls"], 0);
        }
        // Only the pauses between the click's events and the effect's polls take time on this desktop.
        if (name == "pause between events") {
            EXPECT_DOUBLE_EQ(phase["ms"].get<double>(), 50.0);
        }
    }
    EXPECT_EQ(phaseCalls, static_cast<std::uint64_t>(calls));
    EXPECT_EQ(trace["dbusCalls"], calls);
    EXPECT_DOUBLE_EQ(trace["totalMs"].get<double>(), end);
    EXPECT_GT(byName["AccessibilityService.copyAttributeValue"], 0u);
    // The lines written meanwhile name the same steps, one line per mark: a step marked twice in a
    // row (the window lookup before and after the window's match) is one phase.
    std::vector<std::string> lineSteps;
    for (const auto& line : lines_) {
        const auto step = line.substr(line.find(") ") + 2, line.size() - line.find(") ") - 3);
        if (lineSteps.empty() || lineSteps.back() != step)
            lineSteps.push_back(step);
    }
    auto steps = phaseNames(trace);
    steps.pop_back();
    EXPECT_EQ(lineSteps, steps);
}

TEST_F(RequestTraceTest, WithoutTheParameterNoAnswerHasATraceAndEveryMethodTakesIt)
{
    (void)provider_.handle("getAppState", {{"app", "Notes"}, {"noScreenshot", true}});
    struct Case {
        const char* method;
        JSONParams params;
    };
    const Case cases[] = {
        {"handshake", {}},
        {"listApps", {}},
        {"listWindows", {{"app", "Notes"}}},
        {"getAppState", {{"app", "Notes"}, {"noScreenshot", true}}},
        {"find", {{"app", "Notes"}, {"role", "AXButton"}}},
        {"pressKey", {{"app", "Notes"}, {"key", "Tab"}, {"delivery", "foreground"}}},
        {"batch",
            {{"app", "Notes"},
                {"steps", JSONValue::fromJson(json::array({{{"method", "pressKey"}, {"params", {{"app", "Notes"}, {"key", "Tab"}}}}}))}}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.method);
        const auto plain = provider_.handle(testCase.method, testCase.params);
        EXPECT_FALSE(plain.contains("trace"));
        auto untraced = testCase.params;
        untraced["trace"] = false;
        EXPECT_FALSE(provider_.handle(testCase.method, untraced).contains("trace"));
        untraced["trace"] = nullptr;
        EXPECT_FALSE(provider_.handle(testCase.method, untraced).contains("trace"));

        auto traced = testCase.params;
        traced["trace"] = true;
        auto answer = provider_.handle(testCase.method, traced);
        ASSERT_TRUE(answer.contains("trace"));
        EXPECT_EQ(answer["trace"]["method"], testCase.method);
        EXPECT_EQ(phaseNames(answer["trace"]).back(), "answer");
        // Beside "trace", the answer has the keys it has without it.
        answer.erase("trace");
        std::vector<std::string> keys;
        std::vector<std::string> plainKeys;
        for (const auto& [key, value] : answer.items())
            keys.push_back(key);
        for (const auto& [key, value] : plain.items())
            plainKeys.push_back(key);
        EXPECT_EQ(keys, plainKeys);
    }
}

TEST_F(RequestTraceTest, ATraceParameterThatIsNotABoolIsRefusedByEveryMethod)
{
    const json badValues[] = {"yes", 1, json::object(), json::array({true})};
    for (const char* method : {"handshake", "getAppState", "click"}) {
        for (const auto& value : badValues) {
            SCOPED_TRACE(std::string(method) + " " + value.dump());
            EXPECT_EQ(errorOf([&] {
                provider_.handle(method, {{"app", "Notes"}, {"x", 30}, {"y", 110}, {"trace", JSONValue::fromJson(value)}});
            }),
                "invalid_argument: trace must be true or false");
        }
    }
}

TEST_F(RequestTraceTest, AFailedTracedRequestAnswersItsErrorAndLeavesNothingToTheNext)
{
    EXPECT_EQ(errorOf([&] {
        provider_.handle("click", {{"app", "Nobody"}, {"x", 1}, {"y", 1}, {"trace", true}});
    }).substr(0, 14),
        "app_not_found:");
    const auto next = provider_.handle("handshake", {{"trace", true}});
    EXPECT_EQ(next["trace"]["method"], "handshake");
    EXPECT_EQ(phaseNames(next["trace"]), std::vector<std::string>{"answer"});
    EXPECT_EQ(next["trace"]["dbusCalls"], 0);
}

} // namespace
} // namespace orvane
