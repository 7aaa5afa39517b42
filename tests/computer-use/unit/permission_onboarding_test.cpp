#include "core/permissions/permission_drag_assistant_layout.hpp"
#include "core/permissions/permission_kind.hpp"
#include "core/permissions/permission_view_state.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

namespace Layout = PermissionDragAssistantLayout;
using Stage = PermissionViewState::Stage;

Rect rect(double x, double y, double width, double height)
{
    return {{x, y}, {width, height}};
}

WindowServerEntry window(const std::string& owner, Rect bounds, std::int64_t layer = 0, std::optional<double> alpha = 1.0)
{
    WindowServerEntry entry;
    entry.ownerName = owner;
    entry.bounds = bounds;
    entry.layer = layer;
    entry.alpha = alpha;
    entry.isOnScreen = true;
    return entry;
}

TEST(PermissionViewStateTest, TitlesSubtitlesAndCardsFollowTheStatus)
{
    const PermissionCard accessibility{PermissionKind::accessibility, "Accessibility", "Read and control app interfaces", "figure",
        "Accessibility"};
    const PermissionCard screenshots{PermissionKind::screenshots, "Screenshots", "Capture windows for visual state", "camera.viewfinder",
        "Screen Recording"};
    struct Case {
        std::optional<PermissionStatusSnapshot> status;
        Stage stage;
        std::string title;
        std::string subtitle;
        std::vector<PermissionCard> cards;
    };
    const std::string missingTitle = "Enable Orvane Computer Use";
    const std::string missingSubtitle = "Grant permissions so Orvane can use apps when you ask.";
    const Case cases[] = {
        {std::nullopt, Stage::notYetChecked, "Checking Computer Use", "Checking Accessibility and Screenshots.", {}},
        {PermissionStatusSnapshot{false, false}, Stage::somethingMissing, missingTitle, missingSubtitle, {accessibility, screenshots}},
        {PermissionStatusSnapshot{true, false}, Stage::somethingMissing, missingTitle, missingSubtitle, {screenshots}},
        {PermissionStatusSnapshot{false, true}, Stage::somethingMissing, missingTitle, missingSubtitle, {accessibility}},
        {PermissionStatusSnapshot{true, true}, Stage::bothGranted, "Computer Use is Ready", "Orvane can use local apps when you ask.", {}},
    };
    for (const auto& testCase : cases) {
        const auto state = PermissionViewState::forStatus(testCase.status);
        const std::string shown = testCase.status ? testCase.status->reportText() : "unchecked";
        EXPECT_EQ(state.stage, testCase.stage) << shown;
        EXPECT_EQ(state.title, testCase.title) << shown;
        EXPECT_EQ(state.subtitle, testCase.subtitle) << shown;
        EXPECT_EQ(state.cards, testCase.cards) << shown;
    }
}

TEST(PermissionDragAppTest, ScreenshotsNameTheEnclosingAppFolderAndAccessibilityTheProvider)
{
    struct Case {
        PermissionKind kind;
        std::string provider;
        std::string url;
        std::string name;
    };
    const std::string nested = "/opt/Orvane.app/Contents/Helpers/orvane-computer-use-macos";
    const Case cases[] = {
        {PermissionKind::accessibility, nested, nested, "orvane-computer-use-macos"},
        {PermissionKind::screenshots, nested, "/opt/Orvane.app", "Orvane"},
        // The nearest enclosing app folder wins, and "." and ".." are resolved first.
        {PermissionKind::screenshots, "/a/Outer.app/b/Inner.app/c/../provider", "/a/Outer.app/b/Inner.app", "Inner"},
        // Without an enclosing app folder, the provider itself; its own ".app" name does not count.
        {PermissionKind::screenshots, "/usr/lib/orvane/provider.app", "/usr/lib/orvane/provider.app", "provider"},
        {PermissionKind::screenshots, "/usr/bin/orvane-computer-use-macos", "/usr/bin/orvane-computer-use-macos", "orvane-computer-use-macos"},
        {PermissionKind::screenshots, "provider", "provider", "provider"},
        {PermissionKind::accessibility, "", "", "Orvane Computer Use"},
        {PermissionKind::screenshots, "/", "/", "Orvane Computer Use"},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(dragAppURL(testCase.kind, testCase.provider), testCase.url) << testCase.provider;
        EXPECT_EQ(dragAppName(testCase.kind, testCase.provider), testCase.name) << testCase.provider;
    }
}

TEST(PermissionDragAssistantLayoutTest, TitleAndInstructionName)
{
    EXPECT_EQ(Layout::panelTitle("Orvane"), "Drag Orvane");
    EXPECT_EQ(Layout::instruction(PermissionKind::accessibility, "Something Else"),
        "Drag Orvane Computer Use into the list above to allow Accessibility.");
    EXPECT_EQ(Layout::instruction(PermissionKind::screenshots, "Orvane"), "Drag Orvane into the list above to allow Screen Recording.");
}

TEST(PermissionDragAssistantLayoutTest, CoverageIsDecidedByRectangleSubtraction)
{
    const Rect target = rect(100, 100, 600, 400);
    struct Case {
        const char* name;
        std::vector<Rect> front;
        bool covered;
    };
    const Case cases[] = {
        {"nothing in front", {}, false},
        {"one larger window", {rect(0, 0, 1000, 1000)}, true},
        {"exactly the same frame", {target}, true},
        {"two halves side by side", {rect(100, 100, 300, 400), rect(400, 100, 300, 400)}, true},
        {"four overlapping quarters", {rect(50, 50, 400, 300), rect(350, 50, 400, 300), rect(50, 250, 400, 300), rect(350, 250, 400, 300)},
            true},
        {"a one-point strip left at the bottom", {rect(100, 100, 600, 399)}, false},
        {"a hole in the middle of a frame of windows",
            {rect(100, 100, 600, 100), rect(100, 400, 600, 100), rect(100, 100, 100, 400), rect(600, 100, 100, 400)}, false},
        {"windows that only touch its edges", {rect(0, 0, 100, 1000), rect(700, 0, 100, 1000)}, false},
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(Layout::isCoveredCompletely(target, testCase.front), testCase.covered) << testCase.name;
}

TEST(PermissionDragAssistantLayoutTest, FindsTheFirstLargeSettingsWindowAndWhetherItIsCovered)
{
    const Rect settings = rect(200, 100, 800, 600);
    auto alphaless = window("Gnome-control-center", settings);
    alphaless.alpha.reset();
    auto unreadable = window("Gnome-control-center", settings);
    unreadable.bounds.reset();
    struct Case {
        const char* name;
        std::vector<WindowServerEntry> windows;
        std::optional<Layout::SettingsWindow> expected;
    };
    const Case cases[] = {
        {"alone", {window("Gnome-control-center", settings)}, Layout::SettingsWindow{settings, true}},
        {"the system settings owner name", {window("System Settings", settings)}, Layout::SettingsWindow{settings, true}},
        {"no alpha reported", {alphaless}, Layout::SettingsWindow{settings, true}},
        {"another application's window", {window("Mousepad", settings)}, std::nullopt},
        {"too narrow", {window("Gnome-control-center", rect(0, 0, 520, 600))}, std::nullopt},
        {"too short", {window("Gnome-control-center", rect(0, 0, 800, 360))}, std::nullopt},
        {"unreadable bounds", {unreadable}, std::nullopt},
        {"not on layer 0", {window("Gnome-control-center", settings, 3)}, std::nullopt},
        {"fully transparent", {window("Gnome-control-center", settings, 0, 0.0)}, std::nullopt},
        {"covered by a larger window", {window("Mousepad", rect(0, 0, 1280, 800)), window("Gnome-control-center", settings)},
            Layout::SettingsWindow{settings, false}},
        {"partly covered", {window("Mousepad", rect(0, 0, 600, 800)), window("Gnome-control-center", settings)},
            Layout::SettingsWindow{settings, true}},
        // Windows that are not considered cannot cover it: a panel on another layer, a transparent one.
        {"covered only by windows that do not count",
            {window("Panel", rect(0, 0, 1280, 800), 5), window("Ghost", rect(0, 0, 1280, 800), 0, 0.0),
                window("Gnome-control-center", settings)},
            Layout::SettingsWindow{settings, true}},
        // A small settings dialog in front is not the settings window, but it does cover.
        {"a small settings window first", {window("Gnome-control-center", rect(0, 0, 1280, 300)), window("Gnome-control-center", settings)},
            Layout::SettingsWindow{settings, true}},
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(Layout::findSettingsWindow(testCase.windows), testCase.expected) << testCase.name;
}

TEST(PermissionDragAssistantLayoutTest, PanelSitsInsideTheSettingsWindowCornerAndTheScreen)
{
    const Rect screen = rect(0, 0, 1280, 800);
    struct Case {
        const char* name;
        Rect settings;
        Rect visibleFrame;
        Point expected;
    };
    const Case cases[] = {
        // 18 inside the bottom-right corner: x = 1000 - 390 - 18, y = 700 - 92 - 18.
        {"well inside the screen", rect(200, 100, 800, 600), screen, {592, 590}},
        // Kept 10 inside the right and bottom edges.
        {"past the bottom-right of the screen", rect(700, 400, 800, 600), screen, {880, 698}},
        // Kept 10 inside the left and top edges.
        {"past the top-left of the screen", rect(-900, -700, 800, 600), screen, {10, 10}},
        {"on a second screen", rect(1400, 100, 800, 600), rect(1280, 0, 1920, 1080), {1792, 590}},
        // A screen smaller than the panel: the right inset wins across, the top inset down.
        {"a tiny screen", rect(0, 0, 800, 600), rect(0, 0, 300, 80), {-100, 10}},
    };
    for (const auto& testCase : cases) {
        const Rect placed = Layout::placeNearSettingsWindow(testCase.settings, testCase.visibleFrame);
        EXPECT_EQ(placed.origin, testCase.expected) << testCase.name;
        EXPECT_EQ(placed.size, (Size{390, 92})) << testCase.name;
    }
}

TEST(PermissionDragAssistantLayoutTest, BottomCentreOfTheVisibleFrame)
{
    struct Case {
        Rect visibleFrame;
        Point expected;
    };
    const Case cases[] = {
        // x = (1280 - 390) / 2, y = 800 - 92 - 24.
        {rect(0, 0, 1280, 800), {445, 684}},
        {rect(100, 30, 1280, 770), {545, 684}},
        // Narrower than the panel plus insets: kept 10 inside the right edge first.
        {rect(0, 0, 400, 800), {0, 684}},
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(Layout::placeAtBottomCentre(testCase.visibleFrame).origin, testCase.expected);
}

TEST(PermissionDragAssistantLayoutTest, TheScreenOverlappingTheSettingsWindowMostIsChosen)
{
    const Rect left = rect(0, 0, 1280, 800);
    const Rect right = rect(1280, 0, 1280, 800);
    struct Case {
        const char* name;
        Rect settings;
        std::vector<Rect> screens;
        Rect expected;
    };
    const Case cases[] = {
        {"mostly on the right", rect(1000, 100, 800, 600), {left, right}, right},
        {"mostly on the left", rect(800, 100, 800, 600), {left, right}, left},
        {"on neither screen", rect(5000, 5000, 800, 600), {left, right}, left},
        {"no screens", rect(0, 0, 800, 600), {}, rect(0, 0, 900, 700)},
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(Layout::visibleFrameFor(testCase.settings, testCase.screens), testCase.expected) << testCase.name;
}

} // namespace
} // namespace orvane
