// Window candidates: scoring, the off-screen selection rules, Stage Manager thumbnails, frame
// matching and the choice of the window for a request.

#include "core/windows/offscreen_window_selection.hpp"
#include "core/windows/window_capture.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

using namespace OffscreenWindowSelection;

WindowCandidate candidate(std::uint32_t id, Rect bounds, std::int64_t layer = 0, std::optional<std::string> title = std::nullopt,
    bool onScreen = true, std::optional<bool> onAnySpace = true)
{
    WindowCandidate result;
    result.windowId = id;
    result.layer = layer;
    result.bounds = bounds;
    result.title = std::move(title);
    result.isOnScreen = onScreen;
    result.isOnAnySpace = onAnySpace;
    return result;
}

Rect rect(double x, double y, double width, double height)
{
    return Rect{{x, y}, {width, height}};
}

std::vector<std::uint32_t> ids(const std::vector<WindowCandidate>& candidates)
{
    std::vector<std::uint32_t> result;
    for (const auto& entry : candidates)
        result.push_back(entry.windowId);
    return result;
}

TEST(WindowCandidateTest, ScoreAddsTheBonusesToTheTruncatedArea)
{
    struct Case {
        WindowCandidate window;
        std::int64_t score;
    };
    auto translucent = candidate(1, rect(0, 0, 10.5, 10), 0, "Doc");
    translucent.alpha = 0.98;
    auto opaqueEdge = candidate(1, rect(0, 0, 10, 10), 3, " \n", false);
    opaqueEdge.alpha = 0.99;
    const std::vector<Case> cases = {
        {candidate(1, rect(0, 0, 10.5, 10), 0, "Doc"), 105 + 1'000'000'000 + 10'000'000 + 1'000'000 + 100'000},
        {translucent, 105 + 1'000'000'000 + 10'000'000 + 1'000'000},
        {opaqueEdge, 100 + 100'000},
    };
    for (const auto& [window, score] : cases)
        EXPECT_EQ(window.score(), score);
}

TEST(WindowCandidateTest, NormalWindowBeatsALargerFloatingPalette)
{
    const auto sorted = sortedByScore({candidate(1, rect(0, 0, 3000, 2000), 3, "Palette"), candidate(2, rect(0, 0, 400, 300), 0)});
    EXPECT_EQ(ids(sorted), (std::vector<std::uint32_t>{2, 1}));
}

TEST(OffscreenWindowSelectionTest, OnScreenNormalWindowSkipsTheOffScreenWorld)
{
    int allCalls = 0;
    int axCalls = 0;
    const auto result = selectCandidates(
        {candidate(1, rect(0, 0, 100, 100), 5), candidate(2, rect(0, 0, 50, 50))},
        [&] {
        ++allCalls;
        return std::vector<WindowCandidate>{candidate(9, rect(0, 0, 900, 900), 0, "Other", false)};
        },
        true,
        [&] {
        ++axCalls;
        return std::vector<AccessibilityWindow>{};
    });
    EXPECT_EQ(ids(result), (std::vector<std::uint32_t>{2, 1}));
    EXPECT_EQ(allCalls, 0);
    EXPECT_EQ(axCalls, 0);
}

TEST(OffscreenWindowSelectionTest, OffScreenWindowsNeedEvidenceAndNeverAMinimizedCounterpart)
{
    const auto onAccessibility = candidate(10, rect(0, 0, 200, 200), 0, std::nullopt, false, false);
    const auto onOtherSpace = candidate(11, rect(300, 0, 200, 200), 0, std::nullopt, false, true);
    const auto unknownTitled = candidate(12, rect(600, 0, 200, 200), 0, "Notes", false, std::nullopt);
    const auto unknownUntitled = candidate(13, rect(900, 0, 200, 200), 0, std::nullopt, false, std::nullopt);
    const auto notOnAnySpace = candidate(14, rect(0, 300, 200, 200), 0, "Titled", false, false);
    const auto minimizedBySpace = candidate(15, rect(0, 600, 200, 200), 0, "Min", false, true);
    const auto palette = candidate(16, rect(0, 0, 400, 400), 8, "Palette", false, true);
    const std::vector<WindowCandidate> all
        = {onAccessibility, onOtherSpace, unknownTitled, unknownUntitled, notOnAnySpace, minimizedBySpace, palette};
    const std::vector<AccessibilityWindow> axWindows = {
        {std::nullopt, rect(1, 1, 199, 201), false},
        {15, std::nullopt, true},
    };
    struct Case {
        bool trusted;
        std::vector<std::uint32_t> expected;
    };
    const std::vector<Case> cases = {
        // Trusted: the accessibility frame vouches for 10, the Space for 11; 15 is minimised.
        {true, {10, 11}},
        // Not trusted: no accessibility evidence; a title vouches when the Space is unknown.
        // Titled windows score higher; equal scores keep the list order.
        {false, {12, 15, 11}},
    };
    for (const auto& [trusted, expected] : cases) {
        const auto result = selectCandidates(
            {}, [&] { return all; }, trusted, [&] { return axWindows; });
        auto sortedIds = ids(result);
        EXPECT_EQ(sortedIds, expected) << "trusted " << trusted;
    }
}

TEST(OffscreenWindowSelectionTest, KeptWindowsJoinTheOnScreenListWithoutDuplicates)
{
    const auto panel = candidate(5, rect(0, 0, 100, 100), 3, "Panel");
    const auto offScreen = candidate(6, rect(0, 0, 100, 100), 0, "Doc", false, true);
    const auto result = selectCandidates(
        {panel},
        [&] {
        return std::vector{offScreen, candidate(6, rect(0, 0, 100, 100), 0, "Again", false, true)};
        },
        false, [] { return std::vector<AccessibilityWindow>{}; });
    ASSERT_EQ(ids(result), (std::vector<std::uint32_t>{6, 5}));
    EXPECT_EQ(result[0].title, "Doc");
}

TEST(OffscreenWindowSelectionTest, NothingKeptFallsBackToTheOnScreenList)
{
    const auto panel = candidate(5, rect(0, 0, 100, 100), 3);
    const auto result = selectCandidates(
        {panel}, [] { return std::vector{candidate(6, rect(0, 0, 100, 100), 0, std::nullopt, false, false)}; }, true,
        [] { return std::vector<AccessibilityWindow>{}; });
    EXPECT_EQ(ids(result), (std::vector<std::uint32_t>{5}));
}

TEST(OffscreenWindowSelectionTest, StageManagerThumbnailsAreSmallNormalWindowsUnderAnOverlay)
{
    const std::vector<Rect> overlays = {rect(10, 100, 200, 150)};
    struct Case {
        Rect bounds;
        std::int64_t layer;
        bool staged;
    };
    const std::vector<Case> cases = {
        {rect(18, 92, 208, 142), 0, true},
        {rect(19, 100, 200, 150), 0, false},
        {rect(10, 100, 200, 150), 1, false},
        {rect(10, 100, 301, 150), 0, false},
        {rect(10, 100, 300, 300), 0, false},
    };
    for (const auto& [bounds, layer, staged] : cases)
        EXPECT_EQ(isStageManagerThumbnail(bounds, layer, overlays), staged) << bounds.minX() << " " << bounds.size.width;
    EXPECT_FALSE(isStageManagerThumbnail(rect(10, 100, 200, 150), 0, {}));
}

TEST(OffscreenWindowSelectionTest, AccessibilityMatchingByNumberThenFrame)
{
    const auto window = candidate(7, rect(100, 100, 400, 300));
    struct Case {
        AccessibilityWindow ax;
        bool matches;
    };
    const std::vector<Case> cases = {
        {{7, std::nullopt, false}, true},
        {{8, std::nullopt, false}, false},
        {{std::nullopt, rect(102, 98, 402, 298), false}, true},
        {{std::nullopt, rect(102.5, 100, 400, 300), false}, false},
        {{9, rect(100, 100, 400, 300), false}, true},
    };
    for (const auto& [ax, matches] : cases)
        EXPECT_EQ(matchesAccessibilityWindow(window, ax), matches);
    EXPECT_TRUE(isMinimized(window, {{std::nullopt, rect(0, 0, 10, 10), false}, {7, std::nullopt, true}}));
    EXPECT_FALSE(isMinimized(window, {{7, std::nullopt, false}, {std::nullopt, rect(100, 100, 400, 300), true}}));
    EXPECT_FALSE(isMinimized(window, {}));
}

TEST(OffscreenWindowSelectionTest, StagedWindowsTakeTheirCoordinatesFromAccessibility)
{
    const auto thumbnail = rect(10, 10, 200, 150);
    const auto real = rect(300, 200, 1200, 900);
    EXPECT_EQ(resolveCoordinateBounds(thumbnail, real, true), real);
    EXPECT_EQ(resolveCoordinateBounds(thumbnail, real, false), thumbnail);
    EXPECT_EQ(resolveCoordinateBounds(thumbnail, rect(0, 0, 0, 100), true), thumbnail);
    EXPECT_EQ(resolveCoordinateBounds(thumbnail, std::nullopt, true), thumbnail);
}

TEST(WindowResolveTest, ChoosesByNumberIndexTitleHintOrScore)
{
    const std::vector<WindowCandidate> candidates = {
        candidate(1, rect(0, 0, 500, 500), 0, "Big"),
        candidate(2, rect(0, 0, 100, 100), 3, "Palette"),
        candidate(3, rect(0, 0, 500, 500), 0, "Equal"),
        candidate(4, rect(0, 0, 200, 200), 0, "Small"),
    };
    struct Case {
        std::optional<std::string> hint;
        std::optional<std::uint32_t> windowId;
        std::optional<std::int64_t> windowIndex;
        std::optional<std::uint32_t> chosen;
    };
    const std::vector<Case> cases = {
        {std::nullopt, 2, std::nullopt, 2},
        {std::nullopt, 99, std::nullopt, std::nullopt},
        {"Small", 3, 0, 3},
        {std::nullopt, std::nullopt, 0, 1},
        {std::nullopt, std::nullopt, 1, 3},
        {std::nullopt, std::nullopt, 2, 4},
        {std::nullopt, std::nullopt, 3, std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt, 1},
        {"Equal", std::nullopt, std::nullopt, 3},
        {"Small", std::nullopt, std::nullopt, 4},
        {"None", std::nullopt, std::nullopt, 1},
    };
    for (const auto& [hint, windowId, windowIndex, chosen] : cases) {
        const auto capture = WindowCapture::resolve(candidates, hint, windowId, windowIndex, {});
        EXPECT_EQ(capture ? std::optional(capture->windowId) : std::nullopt, chosen)
            << hint.value_or("-") << " " << windowId.value_or(0) << " " << windowIndex.value_or(-1);
    }
    EXPECT_FALSE(WindowCapture::resolve({}, std::nullopt, std::nullopt, std::nullopt, {}));
}

TEST(WindowResolveTest, CapturesTheImageOnlyWhenAsked)
{
    const std::vector<WindowCandidate> candidates = {candidate(1, rect(0, 0, 500, 500), 0, "Big")};
    int captures = 0;
    const auto capturer = [&](const WindowCandidate& chosen) -> std::optional<CapturedImage> {
        ++captures;
        return CapturedImage{std::make_shared<const PixelImage>(PixelImage::filled(chosen.windowId, 1, 0, 0, 0)), "test"};
    };
    EXPECT_FALSE(WindowCapture::resolve(candidates, std::nullopt, std::nullopt, std::nullopt, {})->image);
    const auto captured = WindowCapture::resolve(candidates, std::nullopt, std::nullopt, std::nullopt, capturer);
    ASSERT_TRUE(captured->image);
    EXPECT_EQ(captured->image->engine, "test");
    EXPECT_EQ(captures, 1);
}

} // namespace
} // namespace orvane
