#include "core/windows/window_points.hpp"

#include "core/protocol/parameter_readers.hpp"
#include "core/protocol/provider_error.hpp"

#include <cmath>

namespace orvane::WindowPoints {

std::optional<Point> elementPoint(const ElementRecord& record, const Snapshot& snapshot)
{
    if (!record.localFrame)
        return std::nullopt;
    const auto& frame = *record.localFrame;
    return Point{snapshot.windowBounds.minX() + frame.minX() + frame.size.width / 2,
        snapshot.windowBounds.minY() + frame.minY() + frame.size.height / 2};
}

Point coordinatePoint(const JSONParams& params, const Snapshot& snapshot, const std::string& xKey, const std::string& yKey)
{
    const double x = requiredNumber(params, xKey);
    const double y = requiredNumber(params, yKey);
    return {snapshot.windowBounds.minX() + x, snapshot.windowBounds.minY() + y};
}

void requireInsideWindow(const Snapshot& snapshot, Point point, const std::string& action)
{
    if (snapshot.windowBounds.contains(point))
        return;
    const auto rounded = [](double value) { return std::to_string(std::llround(value)); };
    throw ProviderError::coded("invalid_argument",
        "foreground " + action + " at (" + rounded(point.x - snapshot.windowBounds.minX()) + ", "
            + rounded(point.y - snapshot.windowBounds.minY()) + ") is outside the target window ("
            + rounded(snapshot.windowBounds.size.width) + "x" + rounded(snapshot.windowBounds.size.height)
            + "), where it would reach another window; use window-local coordinates inside the window, or run get-app-state again");
}

Point pointAlongTheWay(Point from, Point to, int step, int steps)
{
    if (step >= steps)
        return to;
    const double fraction = static_cast<double>(step) / steps;
    return {from.x + (to.x - from.x) * fraction, from.y + (to.y - from.y) * fraction};
}

} // namespace orvane::WindowPoints
