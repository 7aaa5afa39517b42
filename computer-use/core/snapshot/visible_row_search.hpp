#pragma once
// Finding the rows of a long table, list or outline that show in an area without reading every
// row. Rows are laid out top to bottom in their order, so a binary search over their frames finds
// the first row that reaches below the area's top, and the rows from there on are taken while
// they start above its bottom. A container of 100,000 rows then costs about 17 probes plus the
// rows that show. Pure logic over a probe that reads one row's frame; the probe may be called
// more than once for one index.

#include "platform/geometry.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace orvane::VisibleRowSearch {

// The frame of the row at an index, or nothing when it has none.
using RowFrame = std::function<std::optional<Rect>(std::int64_t index)>;

// How many rows past the first one reaching the area are looked at, per row answered: rows
// without a frame, or beside the area, are skipped without ending the scan.
inline constexpr int scannedRowsPerAnsweredRow = 2;

// Where a container's rows can show: its frame within its window's, either alone when the other
// is unknown, nothing when both are. An empty rectangle when they do not meet.
std::optional<Rect> visibleArea(const std::optional<Rect>& container, const std::optional<Rect>& window);

// The first index whose row reaches below `top` (its frame's bottom is below it), or `count`
// when none does. A row without a frame counts as above: it gives no place to compare.
std::int64_t firstRowReaching(std::int64_t count, double top, const RowFrame& frameOf);

// The indexes, in order, of at most `limit` rows that intersect `visible`: from the first row
// reaching below its top, while rows start above its bottom, looking at no more than
// `limit * scannedRowsPerAnsweredRow` rows. When none shows, or there is no visible area, the
// first `limit` indexes (the rows a container shows before it is scrolled).
std::vector<std::int64_t> visibleRows(std::int64_t count, const std::optional<Rect>& visible, int limit, const RowFrame& frameOf);

} // namespace orvane::VisibleRowSearch
