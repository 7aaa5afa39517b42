// The catalogue of everyday applications (tests/support/application_catalogue.hpp) observed through
// one session of the built provider: for each application the observation time (median and 90th
// percentile of whole getAppState requests without a screenshot), the elements it shows, the CPU
// time the application itself spends per observation in the first and in the last round (what
// observing costs it, and whether that grows), and whether it is still running at the end. The
// last line counts the applications that died: it must be 0.
//
// usage: catalogue_bench [observations per round [rounds]]   (default 20 and 5, after 3 warm-up
//        observations per application)
//
// Starts its own headless desktop and ends every process it started.

#include "bench_desktop.hpp"
#include "bench_statistics.hpp"
#include "support/application_catalogue.hpp"
#include "support/process_state.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace orvane {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using BenchStatistics::percentile;
using testing::cpuMilliseconds;

constexpr auto contentBound = 60000ms;
constexpr auto answerBound = 60000ms;
constexpr auto contentPollInterval = 500ms;
constexpr int warmUpObservations = 3;
constexpr int defaultObservationsPerRound = 20;
constexpr int defaultRounds = 5;

struct Observation {
    double milliseconds = 0;
    std::size_t elements = 0;
    std::string treeText;
};

std::optional<Observation> observe(client::ProviderSession& provider, pid_t pid)
{
    client::SessionFailure failure;
    const auto started = std::chrono::steady_clock::now();
    const auto answer = provider.request("getAppState", {{"app", "pid:" + std::to_string(pid)}, {"noScreenshot", true}}, failure);
    const double elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    if (!answer || !answer->value("ok", false))
        return std::nullopt;
    const auto& snapshot = (*answer)["result"]["snapshot"];
    return Observation{elapsed, snapshot.value("elementCount", std::size_t{0}), snapshot.value("treeText", "")};
}

int run(int observationsPerRound, int rounds)
{
    auto bench = BenchDesktop::start();
    if (!bench)
        return 1;
    auto* provider = bench->startProvider(answerBound);
    if (!provider)
        return 1;
    const auto catalogue = testing::applicationCatalogue(bench->desktop());
    std::printf("%d observations per round, %d rounds, without screenshots\n\n", observationsPerRound, rounds);
    std::printf("%-32s %10s %8s %9s %16s %16s  %s\n", "application", "median ms", "p90 ms", "elements", "app CPU ms/obs 1st",
        "app CPU ms/obs last", "state");
    int deaths = 0;
    for (const auto& application : catalogue) {
        if (!bench->launchApplication(application.application))
            return 1;
        const pid_t owner = bench->desktop().windowOwnerPid(application.application.windowTitle);
        // Until the document shows (an application without accessibility shows only its window).
        const auto deadline = std::chrono::steady_clock::now() + contentBound;
        while (std::chrono::steady_clock::now() < deadline) {
            const auto seen = observe(*provider, owner);
            if (seen && (!application.accessible || seen->treeText.find(application.content) != std::string::npos))
                break;
            std::this_thread::sleep_for(contentPollInterval);
        }
        for (int count = 0; count < warmUpObservations; ++count)
            (void)observe(*provider, owner);
        std::vector<double> times;
        std::size_t elements = 0;
        std::vector<double> cpuPerObservation;
        bool failed = false;
        for (int round = 0; round < rounds && !failed; ++round) {
            const auto cpuBefore = cpuMilliseconds(owner);
            for (int count = 0; count < observationsPerRound; ++count) {
                const auto seen = observe(*provider, owner);
                if (!seen) {
                    failed = true;
                    break;
                }
                times.push_back(seen->milliseconds);
                elements = seen->elements;
            }
            const auto cpuAfter = cpuMilliseconds(owner);
            if (cpuBefore && cpuAfter)
                cpuPerObservation.push_back((*cpuAfter - *cpuBefore) / observationsPerRound);
        }
        const bool alive = cpuMilliseconds(owner).has_value();
        deaths += alive ? 0 : 1;
        std::printf("%-32s %10.1f %8.1f %9zu %16.2f %16.2f  %s\n", application.label.c_str(), percentile(times, 0.5), percentile(times, 0.9),
            elements, cpuPerObservation.empty() ? 0.0 : cpuPerObservation.front(), cpuPerObservation.empty() ? 0.0 : cpuPerObservation.back(),
            !alive       ? "DIED"
                : failed ? "running, an observation failed"
                         : "running");
    }
    std::printf("\ntarget deaths: %d\n", deaths);
    return deaths == 0 ? 0 : 1;
}

} // namespace
} // namespace orvane

int main(int argc, char** argv)
{
    const int observations = argc > 1 ? std::max(1, std::atoi(argv[1])) : orvane::defaultObservationsPerRound;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : orvane::defaultRounds;
    return orvane::run(observations, rounds);
}
