#include "core/windows/display_coordinate_space.hpp"

#include <algorithm>

namespace orvane::DisplayCoordinateSpace {

namespace {

double intersectionArea(const Rect& first, const Rect& second)
{
    const double width = std::min(first.maxX(), second.maxX()) - std::max(first.minX(), second.minX());
    const double height = std::min(first.maxY(), second.maxY()) - std::max(first.minY(), second.minY());
    if (width <= 0 || height <= 0)
        return 0;
    return width * height;
}

} // namespace

Rect appKitFrameToCGBounds(const Rect& frame, double primaryHeight)
{
    return Rect{{frame.minX(), primaryHeight - frame.maxY()}, frame.size};
}

double primaryHeight(const std::vector<DisplayRecord>& displays)
{
    for (const auto& display : displays) {
        if (display.isMain && display.bounds.size.height > 0)
            return display.bounds.size.height;
    }
    if (!displays.empty() && displays.front().bounds.size.height > 0)
        return displays.front().bounds.size.height;
    return fallbackPrimaryHeightPoints;
}

std::vector<ScreenDescriptor> screenDescriptors(const std::vector<DisplayRecord>& displays)
{
    std::vector<ScreenDescriptor> screens;
    for (std::size_t index = 0; index < displays.size(); ++index) {
        const auto& display = displays[index];
        screens.push_back({static_cast<int>(index), display.bounds, display.backingScaleFactor, display.isMain});
    }
    return screens;
}

std::vector<ScreenDescriptor> currentScreenDescriptors(WindowServer& windowServer)
{
    return screenDescriptors(windowServer.displays());
}

std::optional<ScreenDescriptor> screen(const Rect& cgBounds, const std::vector<ScreenDescriptor>& screens)
{
    std::optional<ScreenDescriptor> best;
    double bestArea = 0;
    for (const auto& candidate : screens) {
        const double area = intersectionArea(candidate.cgBounds, cgBounds);
        if (area > bestArea) {
            best = candidate;
            bestArea = area;
        }
    }
    return best;
}

std::optional<int> screenIndex(const Rect& cgBounds, const std::vector<ScreenDescriptor>& screens)
{
    if (auto found = screen(cgBounds, screens))
        return found->index;
    return std::nullopt;
}

double backingScaleFactor(const Rect& cgBounds, const std::vector<ScreenDescriptor>& screens, std::optional<double> fallback)
{
    if (auto found = screen(cgBounds, screens))
        return found->backingScaleFactor;
    if (fallback)
        return *fallback;
    for (const auto& candidate : screens) {
        if (candidate.isPrimary)
            return candidate.backingScaleFactor;
    }
    return fallbackBackingScaleFactor;
}

} // namespace orvane::DisplayCoordinateSpace
