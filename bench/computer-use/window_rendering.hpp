#pragma once
// One rendering of a real window through an AT-SPI backend for the rendering benchmarks: its
// lines, the D-Bus calls it took and its time.

#include "core/snapshot/tree_renderer.hpp"
#include "linux/atspi/atspi_accessibility.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace orvane {

struct Rendering {
    std::vector<std::string> lines;
    std::uint64_t dbusCalls = 0;
    double milliseconds = 0;
};

inline Rendering render(AtspiAccessibility& service, const Element& window)
{
    const auto calls = service.dbusCallCount();
    const auto start = std::chrono::steady_clock::now();
    TreeRenderer renderer(service, Rect{}, std::nullopt, false);
    renderer.renderWindow(window);
    const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
    return {renderer.lines(), service.dbusCallCount() - calls, elapsed.count()};
}

inline bool hasFragment(const std::vector<std::string>& lines, const std::string& fragment)
{
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) { return line.find(fragment) != std::string::npos; });
}

} // namespace orvane
