// Pairing accessibility windows with managed windows, telling window-relative frames apart,
// and the window under a point.

#include "core/windows/managed_window_matching.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

using namespace ManagedWindowMatching;

Rect rect(double x, double y, double width, double height)
{
    return Rect{{x, y}, {width, height}};
}

WindowServerEntry window(std::uint32_t number, std::int32_t pid, std::string title, Rect bounds, bool onScreen = true, double alpha = 1)
{
    WindowServerEntry entry;
    entry.number = number;
    entry.ownerPid = pid;
    entry.title = std::move(title);
    entry.bounds = bounds;
    entry.isOnScreen = onScreen;
    entry.alpha = alpha;
    return entry;
}

TEST(ManagedWindowMatchingTest, PairsOnlyAUniqueWindow)
{
    const std::vector<WindowServerEntry> windows = {
        window(1, 10, "Notes", rect(100, 50, 600, 400)),
        window(2, 10, "Find", rect(150, 80, 300, 120)),
        window(3, 10, "Untitled", rect(400, 300, 600, 400)),
        window(4, 20, "Calculator", rect(30, 40, 360, 620)),
        window(5, 30, "Twin", rect(0, 0, 200, 200)),
        window(6, 30, "Twin", rect(300, 0, 200, 200)),
    };
    struct Case {
        const char* name;
        AccessibilityWindowFacts facts;
        std::optional<std::uint32_t> expected;
    };
    const Case cases[] = {
        {"the process's only window", {20, std::nullopt, std::nullopt}, 4},
        {"only window, frame agrees", {20, "Calculator", rect(31, 41, 359, 621)}, 4},
        {"only window, frame disagrees", {20, "Calculator", rect(200, 40, 360, 620)}, std::nullopt},
        {"frame with the decoration around it", {20, "Calculator", rect(29, 20, 362, 645)}, 4},
        {"frame far larger than a decoration", {20, "Calculator", rect(0, 0, 1280, 800)}, std::nullopt},
        {"frame inside the client area", {20, "Calculator", rect(40, 50, 300, 500)}, std::nullopt},
        {"window-relative frame compares sizes", {20, "Calculator", rect(0, 0, 360, 620), FrameOrigin::window}, 4},
        {"window-relative frame inside margins", {20, "Calculator", rect(0, 0, 350, 610), FrameOrigin::window}, 4},
        {"window-relative frame far smaller", {20, "Calculator", rect(0, 0, 100, 100), FrameOrigin::window}, std::nullopt},
        {"window-relative frame larger", {20, "Calculator", rect(0, 0, 380, 620), FrameOrigin::window}, std::nullopt},
        {"by title", {10, "Find", std::nullopt}, 2},
        {"by title and frame", {10, "Notes", rect(100, 50, 600, 400)}, 1},
        {"unknown title falls back to frames", {10, "Other", rect(400, 300, 600, 400)}, 3},
        {"several windows, no title, no frame", {10, std::nullopt, std::nullopt}, std::nullopt},
        {"window-relative size shared by two", {10, std::nullopt, rect(0, 0, 600, 400), FrameOrigin::window}, std::nullopt},
        {"twins told apart by frame", {30, "Twin", rect(300, 0, 200, 200)}, 6},
        {"twins without a frame", {30, "Twin", std::nullopt}, std::nullopt},
        {"another process", {99, "Notes", rect(100, 50, 600, 400)}, std::nullopt},
    };
    for (const auto& test : cases) {
        const auto match = matchingWindow(windows, test.facts);
        EXPECT_EQ(match ? match->number : std::nullopt, test.expected) << test.name;
    }
}

TEST(ManagedWindowMatchingTest, WindowRelativeFramesSitAtZeroWhileTheWindowIsElsewhere)
{
    struct Case {
        Rect accessibility;
        Rect managed;
        bool expected;
    };
    const Case cases[] = {
        {rect(0, 0, 360, 620), rect(30, 40, 360, 620), true}, {rect(0, 0, 355, 498), rect(457, 164, 365, 508), true}, // GTK 4's margins
        {rect(0, 0, 360, 620), rect(0, 0, 360, 620), false},     // the window is at the origin: nothing to add
        {rect(30, 40, 360, 620), rect(30, 40, 360, 620), false}, // already on the screen
        {rect(0, 0, 100, 100), rect(30, 40, 360, 620), false},   // another window's size
    };
    for (const auto& test : cases)
        EXPECT_EQ(isWindowRelative(test.accessibility, test.managed), test.expected);
}

TEST(ManagedWindowMatchingTest, WindowRelativeOriginsSitInsideTheMargins)
{
    EXPECT_EQ(windowRelativeOrigin(rect(0, 0, 355, 498), rect(457, 164, 365, 508)), (Point{462, 169}));
    EXPECT_EQ(windowRelativeOrigin(rect(0, 0, 360, 620), rect(30, 40, 360, 620)), (Point{30, 40}));
}

TEST(ManagedWindowMatchingTest, TopmostWindowIsTheFrontMostVisibleOneUnderThePoint)
{
    const std::vector<WindowServerEntry> frontToBack = {
        window(1, 10, "hidden", rect(0, 0, 500, 500), false),
        window(2, 10, "clear", rect(0, 0, 500, 500), true, 0),
        window(3, 20, "small", rect(100, 100, 50, 50)),
        window(4, 30, "large", rect(0, 0, 800, 600)),
    };
    struct Case {
        Point point;
        std::optional<std::uint32_t> expected;
    };
    const Case cases[] = {{{120, 120}, 3}, {{150, 150}, 4}, {{10, 10}, 4}, {{800, 10}, std::nullopt}, {{-1, 10}, std::nullopt}};
    for (const auto& test : cases) {
        const auto found = topmostWindowAt(frontToBack, test.point);
        EXPECT_EQ(found ? found->number : std::nullopt, test.expected) << test.point.x << "," << test.point.y;
    }
}

} // namespace
} // namespace orvane
