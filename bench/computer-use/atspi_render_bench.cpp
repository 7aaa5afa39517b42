// Rendering a real window's accessibility tree through the AT-SPI backend, twice in one run:
// with the subtree prefetch (pipelined reads) and as a naive walk that reads
// the same attributes one blocking D-Bus call at a time. Reports the time and the number of
// D-Bus calls per rendering for Chromium's test page (about 1,150 AT-SPI objects), for mousepad,
// and for a Chromium table of 100,000 rows beside the same table with 20 rows (a table shows
// only its visible rows, so both should cost about the same), checks that both ways give the
// same lines, and prints the speed-up.
//
// Starts its own headless desktop (Xvfb, openbox, session and accessibility buses) and ends
// every process it started.

#include "bench_desktop.hpp"
#include "benchmark_build_context.hpp"
#include "core/snapshot/tree_renderer.hpp"
#include "linux/atspi/atspi_accessibility.hpp"
#include "support/headless_desktop.hpp"
#include "window_rendering.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace orvane {
namespace {

using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::HeadlessDesktop;

constexpr auto windowBound = 30000ms;
constexpr auto treeBound = 30000ms;
// Chromium builds the accessibility tree of 100,000 table rows long after the page shows.
constexpr auto bigTreeBound = 300000ms;
// Each poll of a big page's tree is one more burden on the browser building it.
constexpr auto bigTreePollInterval = 5000ms;
constexpr auto treePollInterval = 250ms;

struct Target {
    std::string name;
    std::vector<std::string> argv;
    std::string windowTitle;
    // A line fragment that shows the tree is complete.
    std::string readyFragment;
    std::chrono::milliseconds readyBound = treeBound;
    std::chrono::milliseconds pollInterval = treePollInterval;
    pid_t pid = 0;
    Element window{};
};

// The naive walk and the prefetching backend, each with its own bus connection.
AtspiAccessibility* naiveService = nullptr;
AtspiAccessibility* prefetchingService = nullptr;
std::map<std::string, double> meanMilliseconds;
std::map<std::string, std::uint64_t> callsPerRendering;

// The app's first window once its tree shows `readyFragment`, or an empty element. The
// prefetching backend polls Chromium's big table while the browser still builds it.
Element readyWindow(AtspiAccessibility& service, const Target& target)
{
    const auto deadline = std::chrono::steady_clock::now() + target.readyBound;
    do {
        const auto windows = service.copyAttributeValue(service.applicationElement(target.pid), "AXWindows");
        const auto* list = windows.value ? std::get_if<ElementList>(&*windows.value) : nullptr;
        if (list && !list->empty() && hasFragment(render(service, list->front()).lines, target.readyFragment))
            return list->front();
        std::this_thread::sleep_for(target.pollInterval);
    } while (std::chrono::steady_clock::now() < deadline);
    return {};
}

void renderBenchmark(benchmark::State& state, const Target* target, AtspiAccessibility** service, const std::string& label)
{
    double total = 0;
    std::uint64_t calls = 0;
    std::size_t lines = 0;
    for (auto _ : state) {
        auto rendering = render(**service, target->window);
        total += rendering.milliseconds;
        calls += rendering.dbusCalls;
        lines = rendering.lines.size();
        benchmark::DoNotOptimize(rendering.lines.data());
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["dbusCalls"] = static_cast<double>(calls) / iterations;
    state.counters["lines"] = static_cast<double>(lines);
    meanMilliseconds[label] = total / iterations;
    callsPerRendering[label] = static_cast<std::uint64_t>(static_cast<double>(calls) / iterations);
}

} // namespace
} // namespace orvane

int main(int argc, char** argv)
{
    using namespace orvane;
    benchmark::Initialize(&argc, argv);
    addBuildContext();

    std::string error;
    const auto bench = BenchDesktop::start();
    if (!bench)
        return 1;
    const auto* desktop = &bench->desktop();
    const std::string notes = desktop->folder() + "/notes.txt";
    {
        std::ofstream file(notes);
        for (int line = 1; line <= 40; ++line)
            file << "Line " << line << " of the notes\n";
    }
    std::vector<Target> targets = {
        {"chromium", desktop->chromiumCommand(std::string("file://") + ORVANE_CHROMIUM_TEST_PAGE), "Orvane Test Page", "see 18"},
        {"mousepad", {"mousepad", "--disable-server", notes}, "notes.txt", "Line 40 of the notes"},
        {"table-20-rows", desktop->chromiumCommand(std::string("file://") + ORVANE_BIG_TABLE_PAGE + "?rows=20", "small-table"),
            "Orvane Big Table (20 rows)", " row Row 19"},
        {"table-100000-rows", desktop->chromiumCommand(std::string("file://") + ORVANE_BIG_TABLE_PAGE, "big-table"),
            "Orvane Big Table (100000 rows)", " row Row 19", bigTreeBound, bigTreePollInterval},
    };

    std::vector<std::unique_ptr<ChildProcess>> processes;
    AtspiAccessibility naive(AtspiAccessibility::PrefetchMode::disabled);
    AtspiAccessibility prefetching(AtspiAccessibility::PrefetchMode::enabled);
    naiveService = &naive;
    prefetchingService = &prefetching;
    for (auto& target : targets) {
        auto process = desktop->launch(target.argv, error);
        if (!process || !desktop->waitForWindow(target.windowTitle, windowBound)) {
            std::fprintf(stderr, "cannot start %s: %s\n", target.name.c_str(), process ? "no window appeared" : error.c_str());
            return 1;
        }
        target.pid = process->pid();
        processes.push_back(std::move(process));
        target.window = readyWindow(prefetching, target);
        if (target.window.isEmpty()) {
            std::fprintf(stderr, "the tree of %s never showed '%s'\n", target.name.c_str(), target.readyFragment.c_str());
            return 1;
        }
        benchmark::RegisterBenchmark(("render/" + target.name + "/naive").c_str(), renderBenchmark, &target, &naiveService,
            target.name + "/naive")
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
        // Chromium's tab title changes by itself (it gains the tab's memory use after a while), so the
        // prefetched rendering is compared with a naive one just before and one just after it.
        const auto naiveBefore = render(naive, target.window);
        const auto withPrefetch = render(prefetching, target.window);
        const auto naiveAfter = render(naive, target.window);
        const bool same = withPrefetch.lines == naiveBefore.lines || withPrefetch.lines == naiveAfter.lines;
        std::printf("%s: %zu lines; same lines with and without the prefetch: %s\n", target.name.c_str(), withPrefetch.lines.size(),
            same ? "yes" : "NO");
        benchmark::RegisterBenchmark(("render/" + target.name + "/prefetched").c_str(), renderBenchmark, &target, &prefetchingService,
            target.name + "/prefetched")
            ->Unit(benchmark::kMillisecond)
            ->Iterations(10);
    }

    benchmark::RunSpecifiedBenchmarks();
    for (const auto& target : targets) {
        const auto naiveMilliseconds = meanMilliseconds[target.name + "/naive"];
        const auto prefetchedMilliseconds = meanMilliseconds[target.name + "/prefetched"];
        if (prefetchedMilliseconds > 0)
            std::printf("%s: naive %.1f ms (%llu calls), prefetched %.1f ms (%llu calls): %.1fx faster\n", target.name.c_str(),
                naiveMilliseconds, static_cast<unsigned long long>(callsPerRendering[target.name + "/naive"]), prefetchedMilliseconds,
                static_cast<unsigned long long>(callsPerRendering[target.name + "/prefetched"]), naiveMilliseconds / prefetchedMilliseconds);
        else
            std::printf("%s: naive %.1f ms (%llu calls)\n", target.name.c_str(), naiveMilliseconds,
                static_cast<unsigned long long>(callsPerRendering[target.name + "/naive"]));
    }
    for (const std::string way : {"naive", "prefetched"})
        std::printf("100,000 rows against 20 rows, %s: %.1f ms against %.1f ms, %llu calls against %llu\n", way.c_str(),
            meanMilliseconds["table-100000-rows/" + way], meanMilliseconds["table-20-rows/" + way],
            static_cast<unsigned long long>(callsPerRendering["table-100000-rows/" + way]),
            static_cast<unsigned long long>(callsPerRendering["table-20-rows/" + way]));
    benchmark::Shutdown();
    // The processes end before the desktop they run on.
    processes.clear();
    return 0;
}
