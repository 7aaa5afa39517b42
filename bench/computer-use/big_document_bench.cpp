// Observations of big documents through the AT-SPI backend beside a naive pyatspi walk of the
// same attributes, in one run on one headless desktop: a web page of 200 links, 60 fields and a
// table of 120 rows in Chromium and in firefox-esr, and a Writer document of 60 paragraphs.
//
// For each: the first observation (a backend that has read nothing of the application yet, its
// bus connection open), the repeated observation of the unchanged window (the same backend again),
// the D-Bus calls of each and where they go (interface and member, counted by a monitor of the
// accessibility bus), and Debian's pyatspi walking the whole window reading role, name,
// description, states, interfaces, frame, action names, text, value and children of every object
// (naive_pyatspi_walk.py). Checks that the lines are those of a rendering without the prefetch.
//
//   taskset -c 0,1 big_document_bench [REPEATS] [TARGET...]
//
// TARGET is chromium, firefox or writer (all three when none is named). Starts its own headless
// desktop and ends every process it started.

#include "accessibility_bus_monitor.hpp"
#include "bench_desktop.hpp"
#include "bench_statistics.hpp"
#include "core/snapshot/tree_renderer.hpp"
#include "linux/atspi/atspi_accessibility.hpp"
#include "support/headless_desktop.hpp"
#include "window_rendering.hpp"

#include <sys/prctl.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace orvane {
namespace {

using namespace std::chrono_literals;
using testing::AccessibilityBusMonitor;
using testing::ChildProcess;
using testing::HeadlessDesktop;
namespace ApplicationCatalogue = testing::ApplicationCatalogue;
using BenchStatistics::percentile;

// Writer's first start in a fresh profile takes a while on a loaded machine.
constexpr auto windowBound = 90000ms;
constexpr auto treeBound = 60000ms;
constexpr auto treePollInterval = 500ms;
// The document keeps settling (layout, spelling, a browser's title) a while after it shows whole.
constexpr auto settleDelay = 3000ms;
constexpr auto naiveWalkBound = 300000ms;
constexpr int firstObservations = 3;
constexpr int naiveWalkCount = 3;
constexpr int paragraphCount = 60;

struct Target {
    std::string name;
    std::vector<std::string> argv;
    std::string windowTitle;
    // A line fragment that shows the document is in the tree (Writer lists only the paragraphs
    // that show).
    std::string readyFragment;
};

// The application's window whose title holds `title` (else its first window).
Element windowOf(AtspiAccessibility& service, pid_t pid, const std::string& title)
{
    const auto windows = service.copyAttributeValue(service.applicationElement(pid), "AXWindows");
    const auto* list = windows.value ? std::get_if<ElementList>(&*windows.value) : nullptr;
    if (!list || list->empty())
        return {};
    for (const auto& window : *list) {
        const auto name = service.copyAttributeValue(window, "AXTitle");
        const auto* text = name.value ? std::get_if<std::string>(&*name.value) : nullptr;
        if (text && text->find(title) != std::string::npos)
            return window;
    }
    return list->front();
}

Element readyWindow(AtspiAccessibility& service, pid_t pid, const Target& target)
{
    const auto deadline = std::chrono::steady_clock::now() + treeBound;
    do {
        const auto window = windowOf(service, pid, target.windowTitle);
        if (!window.isEmpty() && hasFragment(render(service, window).lines, target.readyFragment))
            return window;
        std::this_thread::sleep_for(treePollInterval);
    } while (std::chrono::steady_clock::now() < deadline);
    return {};
}

// Calls by "interface.member" among the monitor's calls from `from` on.
std::map<std::string, std::size_t> callsByMember(const AccessibilityBusMonitor& monitor, std::size_t from)
{
    std::map<std::string, std::size_t> counts;
    const auto calls = monitor.calls();
    for (std::size_t index = from; index < calls.size(); ++index) {
        auto interface = calls[index].interface;
        if (const auto dot = interface.rfind('.'); dot != std::string::npos)
            interface = interface.substr(dot + 1);
        ++counts[interface + "." + calls[index].member];
    }
    return counts;
}

std::string breakdown(const std::map<std::string, std::size_t>& counts)
{
    std::vector<std::pair<std::size_t, std::string>> sorted;
    for (const auto& [member, count] : counts)
        sorted.emplace_back(count, member);
    std::sort(sorted.rbegin(), sorted.rend());
    std::ostringstream text;
    for (const auto& [count, member] : sorted)
        text << "    " << member << ": " << count << "\n";
    return text.str();
}

struct NaiveWalks {
    std::vector<double> milliseconds;
    int objects = 0;
};

NaiveWalks walkNaively(const HeadlessDesktop& desktop, pid_t pid, const std::string& title)
{
    const auto result
        = desktop.run({"/usr/bin/python3", ORVANE_NAIVE_WALK_SCRIPT, std::to_string(pid), std::to_string(naiveWalkCount), title},
            naiveWalkBound);
    NaiveWalks walks;
    std::istringstream lines(result.output);
    std::string word;
    double milliseconds = 0;
    while (lines >> word >> milliseconds >> walks.objects) {
        if (word == "walk")
            walks.milliseconds.push_back(milliseconds);
    }
    if (walks.milliseconds.empty())
        std::fprintf(stderr, "the naive walk gave nothing: %s%s\n", result.output.c_str(), result.errorOutput.c_str());
    return walks;
}

struct Figures {
    double firstMilliseconds = 0;
    std::uint64_t firstCalls = 0;
    double repeatedMilliseconds = 0;
    std::uint64_t repeatedCalls = 0;
    double naiveFirstMilliseconds = 0;
    double naiveRepeatedMilliseconds = 0;
    int naiveObjects = 0;
    std::size_t lines = 0;
    bool sameLines = false;
};

Figures measure(const HeadlessDesktop& desktop, AccessibilityBusMonitor& monitor, pid_t pid, const Element& window, const Target& target,
    int repeats)
{
    Figures figures;
    // What a rendering without the prefetch shows, just before and just after the measured ones
    // (a browser's title may change by itself meanwhile).
    AtspiAccessibility unprefetched(AtspiAccessibility::PrefetchMode::disabled);
    const auto before = render(unprefetched, window);

    std::vector<double> firstTimes;
    std::vector<double> firstCalls;
    std::unique_ptr<AtspiAccessibility> service;
    std::map<std::string, std::size_t> firstByMember;
    for (int round = 0; round < firstObservations; ++round) {
        service = std::make_unique<AtspiAccessibility>(AtspiAccessibility::PrefetchMode::enabled);
        // The connection is opened before, as a provider has it open.
        (void)service->pid(service->applicationElement(pid));
        const auto from = monitor.calls().size();
        const auto rendering = render(*service, window);
        firstTimes.push_back(rendering.milliseconds);
        firstCalls.push_back(static_cast<double>(rendering.dbusCalls));
        if (round == 0)
            firstByMember = callsByMember(monitor, from);
    }
    std::vector<double> repeatedTimes;
    std::vector<double> repeatedCalls;
    std::map<std::string, std::size_t> repeatedByMember;
    Rendering last;
    for (int round = 0; round < repeats; ++round) {
        const auto from = monitor.calls().size();
        last = render(*service, window);
        repeatedTimes.push_back(last.milliseconds);
        repeatedCalls.push_back(static_cast<double>(last.dbusCalls));
        if (round == repeats - 1)
            repeatedByMember = callsByMember(monitor, from);
    }
    const auto after = render(unprefetched, window);
    const auto naive = walkNaively(desktop, pid, target.windowTitle);

    figures.firstMilliseconds = percentile(firstTimes, 0.5);
    figures.firstCalls = static_cast<std::uint64_t>(percentile(firstCalls, 0.5));
    figures.repeatedMilliseconds = percentile(repeatedTimes, 0.5);
    figures.repeatedCalls = static_cast<std::uint64_t>(percentile(repeatedCalls, 0.5));
    if (!naive.milliseconds.empty()) {
        figures.naiveFirstMilliseconds = naive.milliseconds.front();
        figures.naiveRepeatedMilliseconds
            = percentile(std::vector<double>(naive.milliseconds.begin() + (naive.milliseconds.size() > 1 ? 1 : 0), naive.milliseconds.end()),
                0.5);
    }
    figures.naiveObjects = naive.objects;
    figures.lines = last.lines.size();
    figures.sameLines = last.lines == before.lines || last.lines == after.lines;
    std::printf("%s: first observation's calls by member:\n%s", target.name.c_str(), breakdown(firstByMember).c_str());
    std::printf("%s: repeated observation's calls by member:\n%s", target.name.c_str(), breakdown(repeatedByMember).c_str());
    if (!figures.sameLines) {
        std::printf("%s: the lines differ from those without the prefetch; with it:\n", target.name.c_str());
        for (const auto& line : last.lines)
            std::printf("  %s\n", line.c_str());
        std::printf("without it:\n");
        for (const auto& line : after.lines)
            std::printf("  %s\n", line.c_str());
    }
    std::fflush(stdout);
    return figures;
}

} // namespace
} // namespace orvane

int main(int argc, char** argv)
{
    using namespace orvane;
    // Writer and Firefox run as children of their launchers; they are reaped here.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    std::set<std::string> wanted;
    for (int index = 2; index < argc; ++index)
        wanted.insert(argv[index]);

    std::string error;
    const auto bench = BenchDesktop::start();
    if (!bench)
        return 1;
    const auto* desktop = &bench->desktop();
    AccessibilityBusMonitor monitor;
    if (!monitor.started()) {
        std::fprintf(stderr, "cannot monitor the accessibility bus\n");
        return 1;
    }
    const std::string page = std::string("file://") + ORVANE_BIG_DOCUMENT_PAGE;
    const auto document = desktop->folder() + "/big-notes.txt";
    {
        std::ofstream file(document);
        for (int paragraph = 1; paragraph <= paragraphCount; ++paragraph)
            file << "Paragraph " << paragraph << " of the big document, a sentence of ordinary length to fill the line.\n";
    }
    const std::vector<Target> targets = {
        {"chromium", ApplicationCatalogue::chromium(*desktop, page, "Orvane Big Document").argv, "Orvane Big Document",
            "End of the big document"},
        {"firefox", ApplicationCatalogue::firefox(*desktop, page, "Orvane Big Document").argv, "Orvane Big Document",
            "End of the big document"},
        {"writer", ApplicationCatalogue::writer(*desktop, document, "big-notes.txt").argv, "big-notes.txt", "Paragraph 1 of"},
    };

    std::vector<std::pair<std::string, Figures>> results;
    for (const auto& target : targets) {
        if (!wanted.empty() && !wanted.contains(target.name))
            continue;
        auto process = desktop->launch(target.argv, error);
        if (!process || !desktop->waitForWindow(target.windowTitle, windowBound)) {
            std::fprintf(stderr, "cannot start %s: %s\n", target.name.c_str(), process ? "no window appeared" : error.c_str());
            continue;
        }
        const pid_t pid = desktop->windowOwnerPid(target.windowTitle);
        AtspiAccessibility probe(AtspiAccessibility::PrefetchMode::enabled);
        const auto window = readyWindow(probe, pid > 0 ? pid : process->pid(), target);
        if (window.isEmpty()) {
            std::fprintf(stderr, "the tree of %s never showed '%s'\n", target.name.c_str(), target.readyFragment.c_str());
        } else {
            std::this_thread::sleep_for(settleDelay);
            results.emplace_back(target.name, measure(*desktop, monitor, pid > 0 ? pid : process->pid(), window, target, repeats));
        }
        // The application ends before the next starts; a launcher's child is ended by its pid.
        if (pid > 0 && pid != process->pid())
            kill(pid, SIGKILL);
        process->terminate();
        while (waitpid(-1, nullptr, WNOHANG) > 0) {
        }
    }

    std::printf("\n%-9s %6s %6s | %9s %7s | %9s %7s | %9s %9s | %7s %7s %7s\n", "document", "objects", "lines", "first ms", "calls",
        "again ms", "calls", "naive ms", "again ms", "again/1st", "1st/naive", "again/naive");
    for (const auto& [name, figures] : results) {
        const auto share = [](double part, double whole) { return whole > 0 ? part / whole : 0.0; };
        std::printf("%-9s %6d %6zu | %9.1f %7llu | %9.1f %7llu | %9.1f %9.1f | %7.3f %7.3f %7.3f%s\n", name.c_str(), figures.naiveObjects,
            figures.lines, figures.firstMilliseconds, static_cast<unsigned long long>(figures.firstCalls), figures.repeatedMilliseconds,
            static_cast<unsigned long long>(figures.repeatedCalls), figures.naiveFirstMilliseconds, figures.naiveRepeatedMilliseconds,
            share(figures.repeatedMilliseconds, figures.firstMilliseconds), share(figures.firstMilliseconds, figures.naiveFirstMilliseconds),
            share(figures.repeatedMilliseconds, figures.naiveRepeatedMilliseconds), figures.sameLines ? "" : "  (lines differ)");
    }
    return 0;
}
