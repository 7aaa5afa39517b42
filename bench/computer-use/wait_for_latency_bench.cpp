// How soon a wait sees a change: mousepad's text gets one key from the X server (as from a person
// typing) while the client waits for the text to show it, once with "waitFor" (which ends on the
// editor's AT-SPI text events) and once the way a client without it would, observing every
// 100 ms; the key comes at a random moment between two polls. Each latency runs from the key sent to the answer read; prints the median and the 90th
// percentile of both, side by side in one run.
//
// usage: wait_for_latency_bench [repetitions]   (default 20 of each, after one warm-up)
//
// Starts its own headless desktop and ends every process it started.

#include "bench_desktop.hpp"
#include "bench_statistics.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>
// The X11 headers last: Xlib's macros (None, Bool, Status) break headers included after them.
#include "linux/x11/x11_connection.hpp"
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace orvane {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using Clock = std::chrono::steady_clock;
using BenchStatistics::percentile;

constexpr auto answerBound = 30000ms;
// Long enough that the wait is under way when the key comes, plus a part of the poll interval
// drawn anew each time, so the key falls anywhere between two polls.
constexpr auto keyDelay = 300ms;
constexpr auto clientPollInterval = 100ms;
constexpr int defaultRepetitions = 20;
const std::string documentText = "start";

class Bench {
public:
    Bench(client::ProviderSession& provider, pid_t editor) : provider_(provider), app_("pid:" + std::to_string(editor)) {}

    std::optional<json> call(const std::string& method, json params)
    {
        params["app"] = app_;
        params["noScreenshot"] = true;
        client::SessionFailure failure;
        const auto answer = provider_.request(method, params, failure);
        if (!answer || !answer->value("ok", false)) {
            std::fprintf(stderr, "%s: %s\n", method.c_str(), answer ? (*answer)["error"].dump().c_str() : failure.message.c_str());
            return std::nullopt;
        }
        return (*answer)["result"];
    }

    // One key typed `keyDelay` from now, on a thread of its own; the time it was sent.
    std::thread typeLater(Clock::time_point& sent)
    {
        const auto delay = keyDelay + std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 99)(random_));
        return std::thread([&sent, delay] {
            std::this_thread::sleep_for(delay);
            auto x11 = X11Connection::open();
            if (!x11)
                return;
            x11->use([&sent](Display* display, X11Connection::ErrorTrap&) {
                const auto keycode = XKeysymToKeycode(display, XK_z);
                sent = Clock::now();
                XTestFakeKeyEvent(display, keycode, True, CurrentTime);
                XTestFakeKeyEvent(display, keycode, False, CurrentTime);
                XFlush(display);
            });
        });
    }

    // Milliseconds from the key to the answer that shows it; absent on failure.
    std::optional<double> withWaitFor(const std::string& expected)
    {
        Clock::time_point sent{};
        auto typist = typeLater(sent);
        const auto answer = call("waitFor",
            {{"condition", "value"}, {"role", "text entry area"}, {"expectedValue", expected}, {"timeoutMs", 10000}, {"maxTreeChars", 500}});
        const auto answered = Clock::now();
        typist.join();
        if (!answer)
            return std::nullopt;
        return std::chrono::duration<double, std::milli>(answered - sent).count();
    }

    std::optional<double> withPolling(const std::string& expected)
    {
        Clock::time_point sent{};
        auto typist = typeLater(sent);
        const auto deadline = Clock::now() + 10s;
        std::optional<double> latency;
        while (!latency && Clock::now() < deadline) {
            const auto state = call("find", {{"role", "text entry area"}, {"value", expected}});
            if (!state)
                break;
            if ((*state)["matchCount"].get<int>() > 0)
                latency = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
            else
                std::this_thread::sleep_for(clientPollInterval);
        }
        typist.join();
        return latency;
    }

private:
    client::ProviderSession& provider_;
    std::string app_;
    std::mt19937 random_{20270102};
};

void report(const char* label, std::vector<double> latencies)
{
    std::printf("%-38s p50 %6.1f ms   p90 %6.1f ms   (%zu)\n", label, percentile(latencies, 0.5), percentile(latencies, 0.9),
        latencies.size());
}

} // namespace
} // namespace orvane

int main(int argc, char** argv)
{
    using namespace orvane;
    const int repetitions = argc > 1 ? std::atoi(argv[1]) : defaultRepetitions;
    if (repetitions < 1) {
        std::fprintf(stderr, "usage: wait_for_latency_bench [repetitions]\n");
        return 2;
    }
    auto bench = BenchDesktop::start();
    if (!bench)
        return 1;
    const auto document = testing::ApplicationCatalogue::writeDocument(bench->desktop(), "latency.txt", documentText);
    const pid_t editor = bench->launchApplication(testing::ApplicationCatalogue::mousepad(document));
    if (!editor)
        return 1;
    auto* provider = bench->startProvider(answerBound);
    if (!provider)
        return 1;
    Bench runner(*provider, editor);
    // The keys go to the end of the text: the editor puts the cursor at its start.
    if (!runner.call("pressKey", {{"key", "ctrl+End"}, {"delivery", "foreground"}}))
        return 1;

    std::vector<double> waited;
    std::vector<double> polled;
    std::string text = documentText;
    // Alternating, so both meet the same moments of the machine; the first of each warms up.
    for (int round = 0; round <= repetitions; ++round) {
        for (bool useWaitFor : {true, false}) {
            text += "z";
            const auto latency = useWaitFor ? runner.withWaitFor(text) : runner.withPolling(text);
            if (!latency) {
                std::fprintf(stderr, "the text never showed \"%s\"\n", text.c_str());
                return 1;
            }
            if (round > 0)
                (useWaitFor ? waited : polled).push_back(*latency);
        }
    }
    std::printf("key to answer, mousepad, %d rounds (%s build)\n", repetitions, ORVANE_BUILD_TYPE);
    report("waitFor (announced change)", waited);
    report("find every 100 ms (client polling)", polled);
    return 0;
}
