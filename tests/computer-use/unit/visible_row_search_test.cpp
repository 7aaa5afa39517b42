// Finding the rows of a long container that show, and how few rows it reads to find them.

#include "core/snapshot/visible_row_search.hpp"

#include <gtest/gtest.h>

#include <set>

namespace orvane {
namespace {

using namespace VisibleRowSearch;

constexpr double rowHeight = 20;

// Rows of 20 units stacked from y = 0, 200 units wide; the listed indexes (or all, when not
// framed) have no frame.
struct StackedRows {
    std::set<std::int64_t> withoutFrame = {};
    bool framed = true;
    mutable std::set<std::int64_t> probed = {};

    std::optional<Rect> operator()(std::int64_t index) const
    {
        probed.insert(index);
        if (!framed || withoutFrame.contains(index))
            return std::nullopt;
        return Rect{{0, static_cast<double>(index) * rowHeight}, {200, rowHeight}};
    }
};

std::vector<std::int64_t> range(std::int64_t first, std::int64_t end)
{
    std::vector<std::int64_t> indexes;
    for (std::int64_t index = first; index < end; ++index)
        indexes.push_back(index);
    return indexes;
}

TEST(VisibleRowSearchTest, AnswersTheRowsThatShowInOrder)
{
    struct Case {
        const char* what;
        std::int64_t count;
        std::optional<Rect> visible;
        int limit;
        std::set<std::int64_t> withoutFrame;
        std::vector<std::int64_t> rows;
        bool framed = true;
    };
    const Case cases[] = {
        {"top of the container", 100000, Rect{{0, 0}, {200, 100}}, 64, {}, range(0, 5)},
        {"scrolled to the middle", 100000, Rect{{0, 1000000}, {200, 100}}, 64, {}, range(50000, 50005)},
        {"a row cut at each edge", 100000, Rect{{0, 1010}, {200, 100}}, 64, {}, range(50, 56)},
        {"more rows show than the limit", 100000, Rect{{0, 0}, {200, 2000}}, 20, {}, range(0, 20)},
        {"the last rows", 30, Rect{{0, 500}, {200, 400}}, 64, {}, range(25, 30)},
        {"rows without a frame are skipped", 20, Rect{{0, 200}, {200, 100}}, 64, {11, 12}, {10, 13, 14}},
        {"area beside the rows: the first rows", 100, Rect{{300, 0}, {200, 100}}, 8, {}, range(0, 8)},
        {"area below every row: the first rows", 100, Rect{{0, 5000}, {200, 100}}, 8, {}, range(0, 8)},
        {"area above every row: the first rows", 100, Rect{{0, -500}, {200, 100}}, 8, {}, range(0, 8)},
        {"no visible area: the first rows", 100, std::nullopt, 8, {}, range(0, 8)},
        {"an empty visible area: the first rows", 100, Rect{{0, 0}, {200, 0}}, 8, {}, range(0, 8)},
        {"fewer rows than the limit", 3, std::nullopt, 8, {}, range(0, 3)},
        {"no rows", 0, Rect{{0, 0}, {200, 100}}, 8, {}, {}},
        {"no frame at all: the first rows", 50, Rect{{0, 0}, {200, 100}}, 4, {}, range(0, 4), false},
    };
    for (const auto& row : cases) {
        StackedRows rows{row.withoutFrame, row.framed};
        EXPECT_EQ(visibleRows(row.count, row.visible, row.limit, std::ref(rows)), row.rows) << row.what;
    }
}

TEST(VisibleRowSearchTest, ReadsAboutTheVisibleRowsOfAHundredThousand)
{
    // 100,000 rows scrolled to row 70,000 with 30 rows showing: a binary search (17 probes) and the
    // visible rows plus the one below them.
    StackedRows rows;
    const auto found = visibleRows(100000, Rect{{0, 70000 * rowHeight}, {200, 30 * rowHeight}}, 64, std::ref(rows));
    EXPECT_EQ(found, range(70000, 70030));
    EXPECT_LE(rows.probed.size(), 17u + 31u);
    EXPECT_FALSE(rows.probed.contains(0));
}

TEST(VisibleRowSearchTest, FirstRowReachingIsTheFirstWhoseBottomIsBelowTheTop)
{
    struct Case {
        std::int64_t count;
        double top;
        std::int64_t first;
    };
    const Case cases[] = {{100, 0, 0}, {100, -10, 0}, {100, 19.5, 0}, {100, 20, 1}, {100, 1999, 99}, {100, 2000, 100}, {0, 0, 0}};
    for (const auto& row : cases) {
        StackedRows rows;
        EXPECT_EQ(firstRowReaching(row.count, row.top, std::ref(rows)), row.first) << row.count << " rows, top " << row.top;
    }
}

TEST(VisibleRowSearchTest, VisibleAreaIsTheContainerWithinItsWindow)
{
    const Rect window{{0, 100}, {800, 600}};
    struct Case {
        const char* what;
        std::optional<Rect> container;
        std::optional<Rect> window;
        std::optional<Rect> area;
    };
    const Case cases[] = {
        {"a table taller than its window", Rect{{10, 150}, {500, 2000000}}, window, Rect{{10, 150}, {500, 550}}},
        {"a table scrolled up", Rect{{10, -5000}, {500, 2000000}}, window, Rect{{10, 100}, {500, 600}}},
        {"a list inside the window", Rect{{10, 150}, {200, 100}}, window, Rect{{10, 150}, {200, 100}}},
        {"a table below the window", Rect{{10, 900}, {500, 100}}, window, Rect{{10, 900}, {0, 0}}},
        {"no window frame", Rect{{10, 150}, {500, 100}}, std::nullopt, Rect{{10, 150}, {500, 100}}},
        {"no container frame", std::nullopt, window, window},
        {"neither", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& row : cases)
        EXPECT_EQ(visibleArea(row.container, row.window), row.area) << row.what;
}

} // namespace
} // namespace orvane
