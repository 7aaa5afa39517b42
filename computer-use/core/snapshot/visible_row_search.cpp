#include "core/snapshot/visible_row_search.hpp"

#include <algorithm>

namespace orvane::VisibleRowSearch {

std::optional<Rect> visibleArea(const std::optional<Rect>& container, const std::optional<Rect>& window)
{
    if (!container || !window)
        return container ? container : window;
    const double left = std::max(container->minX(), window->minX());
    const double top = std::max(container->minY(), window->minY());
    const double right = std::min(container->maxX(), window->maxX());
    const double bottom = std::min(container->maxY(), window->maxY());
    if (right <= left || bottom <= top)
        return Rect{{left, top}, {0, 0}};
    return Rect{{left, top}, {right - left, bottom - top}};
}

std::int64_t firstRowReaching(std::int64_t count, double top, const RowFrame& frameOf)
{
    std::int64_t low = 0;
    std::int64_t high = std::max<std::int64_t>(count, 0);
    while (low < high) {
        const std::int64_t middle = low + (high - low) / 2;
        const auto frame = frameOf(middle);
        if (frame && frame->maxY() > top)
            high = middle;
        else
            low = middle + 1;
    }
    return low;
}

std::vector<std::int64_t> visibleRows(std::int64_t count, const std::optional<Rect>& visible, int limit, const RowFrame& frameOf)
{
    std::vector<std::int64_t> rows;
    if (count <= 0 || limit <= 0)
        return rows;
    if (visible && !visible->isEmpty()) {
        const std::int64_t first = firstRowReaching(count, visible->minY(), frameOf);
        const std::int64_t end = std::min(count, first + static_cast<std::int64_t>(limit) * scannedRowsPerAnsweredRow);
        for (std::int64_t index = first; index < end && rows.size() < static_cast<std::size_t>(limit); ++index) {
            const auto frame = frameOf(index);
            if (!frame)
                continue;
            if (frame->minY() >= visible->maxY())
                break;
            if (frame->intersects(*visible))
                rows.push_back(index);
        }
    }
    if (rows.empty()) {
        for (std::int64_t index = 0; index < std::min<std::int64_t>(count, limit); ++index)
            rows.push_back(index);
    }
    return rows;
}

} // namespace orvane::VisibleRowSearch
