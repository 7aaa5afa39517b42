// What an agent reads to get real work done: each task of the agent task suite (calculator, a
// Save As dialog, a browser form, a word processor, a terminal, a text file saved in place) done
// once reading the whole tree at every step and once economically (find, waitFor, tree
// differences, a character budget, batches), through one provider session. Prints per task and
// in total the characters each run read (tree text, difference text, match lines, window titles;
// recognised text is part of the tree text) and the screenshots' encoded bytes apart, the ratio,
// the same for the whole answers (records and outcomes too, without the screenshots' data), the
// requests, and whether both runs reached their checked end state.
//
// usage: observation_economy_bench   (ORVANE_TASK_TRACE=1 prints each answer read and its count)
//
// Starts its own headless desktop and ends every process it started. Exits 1 when a run failed.

#include "bench_desktop.hpp"
#include "support/agent_task_suite.hpp"

#include <cstdio>
#include <string>
#include <vector>

namespace orvane {
namespace {

using namespace std::chrono_literals;
using testing::TaskMode;

constexpr auto answerBoundMilliseconds = 60000ms;

double percent(std::size_t part, std::size_t whole)
{
    return whole ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0.0;
}

int run()
{
    auto bench = BenchDesktop::start();
    if (!bench)
        return 1;
    const auto tasks = testing::agentTaskSuite(bench->desktop());
    std::vector<pid_t> pids;
    for (const auto& task : tasks) {
        if (!bench->launchApplication(task.application))
            return 1;
        // The process that owns the window (LibreOffice's launcher starts another).
        pids.push_back(bench->desktop().windowOwnerPid(task.application.windowTitle));
    }
    auto* provider = bench->startProvider(answerBoundMilliseconds);
    if (!provider)
        return 1;
    for (std::size_t index = 0; index < tasks.size(); ++index) {
        if (const auto error = testing::awaitTaskApplication(*provider, pids[index], tasks[index]); !error.empty()) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
    }

    std::printf("%-50s %10s %10s %7s %9s %9s %11s %11s %7s %9s %s\n", "task", "full", "economical", "ratio", "full shot", "econ shot",
        "full answer", "econ answer", "ratio", "requests", "success");
    testing::ObservationCharacters::Count fullTotal, economicalTotal;
    bool allSucceeded = true;
    for (std::size_t index = 0; index < tasks.size(); ++index) {
        const auto full = tasks[index].run(*provider, pids[index], TaskMode::fullTrees);
        const auto economical = tasks[index].run(*provider, pids[index], TaskMode::economical);
        for (const auto* failed : {&full, &economical}) {
            if (!failed->succeeded)
                std::fprintf(stderr, "%s (%s): %s\n", tasks[index].name.c_str(), failed == &full ? "full trees" : "economical",
                    failed->failure.c_str());
        }
        allSucceeded = allSucceeded && full.succeeded && economical.succeeded;
        fullTotal += full.read;
        economicalTotal += economical.read;
        std::printf("%-50s %10zu %10zu %6.1f%% %9zu %9zu %11zu %11zu %6.1f%% %4d/%-4d %s/%s\n", tasks[index].name.c_str(), full.read.text,
            economical.read.text, percent(economical.read.text, full.read.text), full.read.screenshotBytes, economical.read.screenshotBytes,
            full.read.answerBytes, economical.read.answerBytes, percent(economical.read.answerBytes, full.read.answerBytes), full.requests,
            economical.requests, full.succeeded ? "yes" : "no", economical.succeeded ? "yes" : "no");
        std::fflush(stdout);
    }
    std::printf("%-50s %10zu %10zu %6.1f%% %9zu %9zu %11zu %11zu %6.1f%% %9s %s\n", "total", fullTotal.text, economicalTotal.text,
        percent(economicalTotal.text, fullTotal.text), fullTotal.screenshotBytes, economicalTotal.screenshotBytes, fullTotal.answerBytes,
        economicalTotal.answerBytes, percent(economicalTotal.answerBytes, fullTotal.answerBytes), "", allSucceeded ? "all" : "NOT ALL");
    return allSucceeded ? 0 : 1;
}

} // namespace
} // namespace orvane

int main()
{
    return orvane::run();
}
