#include "window_points.hpp"

#include "parameter_readers.hpp"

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

Point pointAlongTheWay(Point from, Point to, int step, int steps)
{
    if (step >= steps)
        return to;
    const double fraction = static_cast<double>(step) / steps;
    return {from.x + (to.x - from.x) * fraction, from.y + (to.y - from.y) * fraction};
}

} // namespace orvane::WindowPoints
