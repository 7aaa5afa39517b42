// End-to-end latency of actions through one session of the built provider: a click and a
// typeText on gnome-calculator, mousepad and Chromium's action page, through the accessibility
// path (an element click pressed with "AXPress", text written into the focused field) and the
// foreground path (XTest at the element's centre, typed keys). Each time is a whole request to
// answer, both of the action's observations included. Prints the median and the 90th percentile
// of each case and the delivery path the provider reported. Beside each foreground click, in the
// same run, what a user would do without the provider: an XTest click at the same point and a
// complete naive re-read of the application's windows through pyatspi
// (xtest_click_naive_read.py), and the ratio of the two medians. With ORVANE_STEP_TRACE=1 in
// its environment the provider writes the time of each step of every action to standard error.
//
// usage: action_latency_bench [repetitions [filter]]   (default 20, after 3 warm-up requests per
//        case; with a filter, only the cases whose label contains it)
//
// Starts its own headless desktop and ends every process it started.

#include "bench_desktop.hpp"
#include "bench_statistics.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace orvane {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using BenchStatistics::percentile;

constexpr auto treeBound = 30000ms;
constexpr auto answerBound = 60000ms;
constexpr auto treePollInterval = 250ms;
constexpr int warmUpRequests = 3;
constexpr int defaultRepetitions = 20;

struct Session {
    client::ProviderSession& provider;

    // The result, or absent after saying why on standard error.
    std::optional<json> call(const std::string& method, json params)
    {
        params["noScreenshot"] = true;
        client::SessionFailure failure;
        const auto answer = provider.request(method, params, failure);
        if (!answer) {
            std::fprintf(stderr, "%s: %s\n", method.c_str(), failure.message.c_str());
            return std::nullopt;
        }
        if (!answer->value("ok", false)) {
            std::fprintf(stderr, "%s: %s\n", method.c_str(), (*answer)["error"].dump().c_str());
            return std::nullopt;
        }
        return (*answer)["result"];
    }

    // The first element of the app's observation with this role whose name contains `name`,
    // waiting (bounded) until the app has exported it.
    std::optional<json> element(const std::string& app, const std::string& role, const std::string& name)
    {
        const auto deadline = std::chrono::steady_clock::now() + treeBound;
        do {
            if (const auto state = call("getAppState", {{"app", app}})) {
                for (const auto& candidate : (*state)["elements"]) {
                    if (candidate.value("role", "") == role && candidate.value("name", "").find(name) != std::string::npos)
                        return candidate;
                }
            }
            std::this_thread::sleep_for(treePollInterval);
        } while (std::chrono::steady_clock::now() < deadline);
        std::fprintf(stderr, "%s never showed the %s \"%s\"\n", app.c_str(), role.c_str(), name.c_str());
        return std::nullopt;
    }
};

struct Case {
    std::string label;
    std::string method;
    json params;
    // Runs before the warm-up (a focus the typing needs).
    std::function<bool()> prepare;
    // A foreground click: the application the naive XTest click and re-read is timed on beside it.
    pid_t naiveClickPid = 0;
    // Runs before every request, untimed (another application brought to the front).
    std::function<bool()> beforeEach = [] { return true; };
};

// The times of the naive click and re-read at the case's point (window-local in its params),
// after as many warm-up rounds as the provider had; empty after saying why.
std::vector<double> naiveClickTimes(BenchDesktop& bench, Session& session, pid_t pid, const json& params, int repetitions)
{
    std::vector<double> times;
    const auto state = session.call("getAppState", {{"app", params["app"]}});
    if (!state)
        return times;
    const double x = (*state)["snapshot"]["window"]["x"].get<double>() + params["x"].get<double>();
    const double y = (*state)["snapshot"]["window"]["y"].get<double>() + params["y"].get<double>();
    const auto rounds = warmUpRequests + repetitions;
    const auto result = bench.desktop().run({"/usr/bin/python3", ORVANE_XTEST_CLICK_NAIVE_READ, std::to_string(pid), std::to_string(x),
                                                std::to_string(y), std::to_string(rounds)},
        answerBound);
    if (result.exitCode != 0) {
        std::fprintf(stderr, "naive click and re-read: exit %d: %s\n", result.exitCode, result.errorOutput.c_str());
        return times;
    }
    std::size_t start = 0;
    for (int round = 0; start < result.output.size(); ++round) {
        auto end = result.output.find('\n', start);
        if (end == std::string::npos)
            end = result.output.size();
        if (round >= warmUpRequests)
            times.push_back(std::atof(result.output.substr(start, end - start).c_str()));
        start = end + 1;
    }
    return times;
}

// `base` with the keys of `extra` added.
json with(json base, const json& extra)
{
    base.update(extra);
    return base;
}

json centreOf(const json& element)
{
    return {{"x", element["x"].get<double>() + element["w"].get<double>() / 2},
        {"y", element["y"].get<double>() + element["h"].get<double>() / 2}};
}

int run(int repetitions, const std::string& filter)
{
    auto bench = BenchDesktop::start();
    if (!bench)
        return 1;
    const pid_t calculator = bench->launchApplication(testing::ApplicationCatalogue::calculator());
    const pid_t editor = calculator ? bench->launchApplication(testing::ApplicationCatalogue::mousepad()) : 0;
    const pid_t browser = editor ? bench->launchChromium(ORVANE_ACTION_TEST_PAGE, "Orvane Action Page") : 0;
    auto* provider = browser ? bench->startProvider(answerBound) : nullptr;
    if (!provider)
        return 1;
    Session session{*provider};
    const std::string calculatorApp = "pid:" + std::to_string(calculator);
    const std::string editorApp = "pid:" + std::to_string(editor);
    const std::string browserApp = "pid:" + std::to_string(browser);
    const auto seven = session.element(calculatorApp, "button", "7 7");
    const auto textArea = session.element(editorApp, "text entry area", "");
    const bool wantsSelectAll = std::string("click mousepad, accessibility").find(filter) != std::string::npos;
    const auto selectAll = wantsSelectAll ? session.element(editorApp, "menu item", "Select All") : std::nullopt;
    const auto addOne = session.element(browserApp, "button", "Add one");
    const auto note = session.element(browserApp, "text field", "Note");
    if (!seven || !textArea || !addOne || !note)
        return 1;

    // The field a typing case writes into gets the focus first: a pointer click focuses it
    // ("selectText" moves the caret without changing the focus, and pressing a web field through
    // accessibility does not focus it either), then the caret goes to the end of its text.
    const auto focus = [&](const std::string& app, const json& field) {
        return [&session, app, field] {
            return session.call("click", {{"app", app}, {"elementIndex", field["index"]}, {"delivery", "foreground"}}).has_value()
                && session.call("selectText", {{"app", app}, {"elementIndex", field["index"]}, {"text", ""}, {"place", "end"}}).has_value();
        };
    };
    const auto none = [] { return true; };
    const json foreground = {{"delivery", "foreground"}};
    // Each case starts with its app in front (foreground input needs it focused) and observed
    // (element indexes name the app's last observation).
    const auto observe = [&](
                             const std::string& app, const std::function<bool()>& then = [] { return true; }) {
        return [&session, app, then] {
            return session.call("bringToFront", {{"app", app}}).has_value() && session.call("getAppState", {{"app", app}}).has_value()
                && then();
        };
    };
    std::vector<Case> cases = {
        {"getAppState gnome-calculator", "getAppState", {{"app", calculatorApp}}, none},
        {"getAppState mousepad", "getAppState", {{"app", editorApp}}, none},
        {"getAppState Chromium page", "getAppState", {{"app", browserApp}}, none},
        {"click gnome-calculator, accessibility", "click", {{"app", calculatorApp}, {"elementIndex", (*seven)["index"]}},
            observe(calculatorApp)},
        {"click gnome-calculator, foreground", "click", with(with(centreOf(*seven), foreground), {{"app", calculatorApp}}),
            observe(calculatorApp)},
        // "Select All" from the closed Edit menu: the same effect however often it is pressed.
        {"click mousepad, accessibility", "click", {{"app", editorApp}, {"elementIndex", selectAll ? (*selectAll)["index"] : json(-1)}},
            [&, observeEditor = observe(editorApp)] { return selectAll && observeEditor(); }},
        {"click mousepad, foreground", "click", with(with(centreOf(*textArea), foreground), {{"app", editorApp}}), observe(editorApp), editor},
        {"click Chromium page, accessibility", "click", {{"app", browserApp}, {"elementIndex", (*addOne)["index"]}}, observe(browserApp)},
        {"click Chromium page, foreground", "click", with(with(centreOf(*addOne), foreground), {{"app", browserApp}}), observe(browserApp),
            browser},
        // From behind Chromium: the window is brought forward first.
        {"click mousepad from behind, foreground", "click", with(with(centreOf(*textArea), foreground), {{"app", editorApp}}),
            observe(editorApp), 0, [&session, browserApp] { return session.call("bringToFront", {{"app", browserApp}}).has_value(); }},
        {"typeText mousepad, accessibility", "typeText", {{"app", editorApp}, {"text", "abc "}},
            observe(editorApp, focus(editorApp, *textArea))},
        {"typeText mousepad, foreground", "typeText", with(foreground, {{"app", editorApp}, {"text", "abc "}}),
            observe(editorApp, focus(editorApp, *textArea))},
        {"typeText Chromium page, accessibility", "typeText", {{"app", browserApp}, {"text", "abc "}},
            observe(browserApp, focus(browserApp, *note))},
        {"typeText Chromium page, foreground", "typeText", with(foreground, {{"app", browserApp}, {"text", "abc "}}),
            observe(browserApp, focus(browserApp, *note))},
        {"typeText gnome-calculator, foreground", "typeText", with(foreground, {{"app", calculatorApp}, {"text", "1"}}),
            observe(calculatorApp)},
    };

    std::printf("%-42s %10s %10s  %s\n", "case", "median ms", "p90 ms", "delivery path");
    for (const auto& test : cases) {
        if (test.label.find(filter) == std::string::npos)
            continue;
        if (!test.prepare()) {
            std::printf("%-42s could not be prepared\n", test.label.c_str());
            continue;
        }
        std::vector<double> times;
        std::string path;
        bool failed = false;
        for (int request = 0; request < warmUpRequests + repetitions && !failed; ++request) {
            failed = !test.beforeEach();
            const auto started = std::chrono::steady_clock::now();
            const auto answer = session.call(test.method, test.params);
            const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - started;
            failed = failed || !answer;
            if (answer && request >= warmUpRequests) {
                times.push_back(elapsed.count());
                path = answer->value("deliveryPath", "");
            }
            // Repeated clicks at one spot within the double-click time would select or count double.
            std::this_thread::sleep_for(300ms);
        }
        if (failed || times.empty()) {
            std::printf("%-42s failed\n", test.label.c_str());
            continue;
        }
        std::printf("%-42s %10.1f %10.1f  %s\n", test.label.c_str(), percentile(times, 0.5), percentile(times, 0.9), path.c_str());
        std::fflush(stdout);
        if (test.naiveClickPid == 0)
            continue;
        const auto naive = naiveClickTimes(*bench, session, test.naiveClickPid, test.params, repetitions);
        if (naive.empty()) {
            std::printf("%-42s failed\n", "  XTest click + naive pyatspi re-read");
            continue;
        }
        std::printf("%-42s %10.1f %10.1f  ratio %.2f\n", "  XTest click + naive pyatspi re-read", percentile(naive, 0.5),
            percentile(naive, 0.9), percentile(times, 0.5) / percentile(naive, 0.5));
        std::fflush(stdout);
    }
    return 0;
}

} // namespace
} // namespace orvane

int main(int argc, char** argv)
{
    const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : orvane::defaultRepetitions;
    return orvane::run(repetitions, argc > 2 ? argv[2] : "");
}
