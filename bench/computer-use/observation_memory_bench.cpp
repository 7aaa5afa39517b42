// Memory growth of the provider under repeated observation: starts the built provider in agent
// mode on a private headless desktop with Chromium showing the test page (about 1,150 AT-SPI
// objects), observes the page many times through the agent socket and prints the provider's
// resident set size as it goes.
//
// The snapshot cache keeps the last 32 observations by design, so the resident size first grows
// while the cache fills. The number that matters is the growth per observation once the cache is
// full (after the warm-up observations): a provider that frees what each observation allocated
// stays flat there.
//
// usage: observation_memory_bench [observations] [--no-screenshot]
// (default 200 measured observations after 40 warm-up ones, screenshots on as a client asks
// for them by default)
//
// Starts its own headless desktop and ends every process it started.

#include "bench_desktop.hpp"
#include "chromium_test_window.hpp"
#include "support/process_state.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

namespace orvane {
namespace {

using namespace std::chrono_literals;
constexpr auto treeBound = 30000ms;
constexpr auto treePollInterval = 250ms;
constexpr auto answerBound = 30000ms;
// More than the snapshot cache's 32 entries, so the measured part starts with a full cache.
constexpr int warmUpObservations = 40;
constexpr int defaultObservations = 200;
constexpr int reportEvery = 20;

using testing::residentKibibytes;

class Observer {
public:
    Observer(client::ProviderSession& provider, bool screenshot) : provider_(provider), screenshot_(screenshot) {}

    // The observation's tree text, or absent when the provider did not answer with one.
    std::optional<std::string> observe()
    {
        client::SessionFailure failure;
        const auto answer = provider_.request("getAppState", {{"app", "chromium"}, {"includeScreenshot", screenshot_}}, failure);
        if (!answer) {
            std::fprintf(stderr, "observation failed: %s\n", failure.message.c_str());
            return std::nullopt;
        }
        if (answer->value("ok", false) != true) {
            std::fprintf(stderr, "observation failed: %s\n", answer->dump().substr(0, 400).c_str());
            return std::nullopt;
        }
        return (*answer)["result"]["snapshot"]["treeText"].get<std::string>();
    }

private:
    client::ProviderSession& provider_;
    bool screenshot_;
};

} // namespace
} // namespace orvane

int main(int argc, char** argv)
{
    using namespace orvane;
    int observations = defaultObservations;
    bool screenshot = true;
    for (int position = 1; position < argc; ++position) {
        const std::string argument = argv[position];
        if (argument == "--no-screenshot")
            screenshot = false;
        else if (const int count = std::atoi(argument.c_str()); count > 0)
            observations = count;
        else {
            std::fprintf(stderr, "usage: observation_memory_bench [observations] [--no-screenshot]\n");
            return 2;
        }
    }

    auto bench = BenchDesktop::start();
    if (!bench || !bench->launchChromium(ORVANE_CHROMIUM_TEST_PAGE, ChromiumTestWindow::windowTitle))
        return 1;
    auto* provider = bench->startProvider(answerBound);
    if (!provider)
        return 1;
    Observer observer(*provider, screenshot);

    // Chromium builds the page's tree a moment after its window shows. Its last table shows its
    // first 20 rows: the caption, the header and rows 1 to 18.
    const auto treeDeadline = std::chrono::steady_clock::now() + treeBound;
    for (;;) {
        const auto tree = observer.observe();
        if (tree && tree->find("see 18") != std::string::npos)
            break;
        if (std::chrono::steady_clock::now() >= treeDeadline) {
            std::fprintf(stderr, "the page's tree never showed in an observation\n");
            return 1;
        }
        std::this_thread::sleep_for(treePollInterval);
    }

    const auto startKibibytes = residentKibibytes(provider->providerPid()).value_or(0);
    for (int observation = 0; observation < warmUpObservations; ++observation) {
        if (!observer.observe())
            return 1;
    }
    const auto warmKibibytes = residentKibibytes(provider->providerPid()).value_or(0);
    std::printf("provider RSS: %.1f MB at the first full tree, %.1f MB after %d warm-up observations (cache full)\n",
        startKibibytes / 1024.0, warmKibibytes / 1024.0, warmUpObservations);
    const auto start = std::chrono::steady_clock::now();
    for (int observation = 1; observation <= observations; ++observation) {
        if (!observer.observe())
            return 1;
        if (observation % reportEvery == 0 || observation == observations) {
            const auto kibibytes = residentKibibytes(provider->providerPid()).value_or(0);
            std::printf("  after %4d: %.1f MB\n", observation, kibibytes / 1024.0);
            std::fflush(stdout);
        }
    }
    const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
    const auto endKibibytes = residentKibibytes(provider->providerPid()).value_or(0);
    std::printf("%d observations (%s), %.0f ms each: RSS %.1f -> %.1f MB, growth %.1f KB per observation\n", observations,
        screenshot ? "with screenshot" : "no screenshot", elapsed.count() / observations, warmKibibytes / 1024.0, endKibibytes / 1024.0,
        static_cast<double>(endKibibytes - warmKibibytes) / observations);
    return 0;
}
