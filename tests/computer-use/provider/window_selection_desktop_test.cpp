// Window discovery, the usable-window lookup with recovery and diagnoses, and the match of the
// capture window to an accessibility window, on the scripted desktop.

#include "core/windows/accessibility_window_lookup.hpp"
#include "core/windows/window_capture.hpp"
#include "core/windows/window_recovery.hpp"
#include "scripted_desktop_fixture.hpp"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using N = ScriptedNode;

constexpr std::int32_t notesPid = 412;

Rect rect(double x, double y, double width, double height)
{
    return Rect{{x, y}, {width, height}};
}

class WindowSelectionDesktopTest : public testing::ScriptedDesktopTest {
protected:
    AppDescriptor notes() { return AppDescriptor{"Notes", "com.example.notes", notesPid, {}}; }

    std::vector<std::uint32_t> candidateIds()
    {
        std::vector<std::uint32_t> ids;
        for (const auto& candidate : WindowCapture::candidates(windows_, accessibility_, notesPid))
            ids.push_back(candidate.windowId);
        return ids;
    }
};

TEST_F(WindowSelectionDesktopTest, DiscoveryKeepsOnlyUsableWindowsOfTheProcess)
{
    auto window = [](std::uint32_t number, Rect bounds) { return ScriptedWindowServer::window(number, notesPid, bounds, "W"); };
    auto narrow = window(2, rect(0, 0, 47, 500));
    auto low = window(3, rect(0, 0, 500, 47));
    auto transparent = window(4, rect(0, 0, 500, 500));
    transparent.entry.alpha = 0.01;
    auto privateContent = window(5, rect(0, 0, 500, 500));
    privateContent.entry.sharingState = 0;
    auto noLayer = window(6, rect(0, 0, 500, 500));
    noLayer.entry.layer.reset();
    auto noBounds = window(7, rect(0, 0, 500, 500));
    noBounds.entry.bounds.reset();
    auto unknownAlphaAndSharing = window(8, rect(0, 0, 48, 48));
    unknownAlphaAndSharing.entry.alpha.reset();
    unknownAlphaAndSharing.entry.sharingState.reset();
    auto otherProcess = ScriptedWindowServer::window(9, 77, rect(0, 0, 500, 500));
    windows_.add(window(1, rect(0, 0, 500, 500)))
        .add(narrow)
        .add(low)
        .add(transparent)
        .add(privateContent)
        .add(noLayer)
        .add(noBounds)
        .add(unknownAlphaAndSharing)
        .add(otherProcess);

    const auto found = WindowCapture::windowCandidates(windows_, WindowListOption::onScreenOnly, notesPid, true);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].windowId, 1u);
    EXPECT_EQ(found[1].windowId, 8u);
    EXPECT_EQ(found[1].alpha, 1);
    EXPECT_FALSE(found[1].sharingState);
}

TEST_F(WindowSelectionDesktopTest, OnScreenStateAndSpacesFollowTheListAndTheSpaceQuery)
{
    auto unknownFlag = ScriptedWindowServer::window(1, notesPid, rect(0, 0, 500, 500), "A");
    unknownFlag.entry.isOnScreen.reset();
    unknownFlag.listedOnScreen = true;
    unknownFlag.onAnyDesktop = false;
    auto offScreen = ScriptedWindowServer::window(2, notesPid, rect(0, 0, 500, 500), "B");
    offScreen.entry.isOnScreen = false;
    offScreen.onAnyDesktop = true;
    auto offScreenPanel = ScriptedWindowServer::window(3, notesPid, rect(0, 0, 500, 500), "C");
    offScreenPanel.entry.isOnScreen = false;
    offScreenPanel.entry.layer = 3;
    windows_.add(unknownFlag).add(offScreen).add(offScreenPanel);

    const auto onScreen = WindowCapture::windowCandidates(windows_, WindowListOption::onScreenOnly, notesPid, true);
    ASSERT_EQ(onScreen.size(), 1u);
    EXPECT_TRUE(onScreen[0].isOnScreen);
    EXPECT_EQ(onScreen[0].isOnAnySpace, true);

    const auto all = WindowCapture::windowCandidates(windows_, WindowListOption::allWindows, notesPid, false);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_FALSE(all[0].isOnScreen);
    EXPECT_EQ(all[0].isOnAnySpace, false);
    EXPECT_EQ(all[1].isOnAnySpace, true);
    EXPECT_EQ(all[2].isOnAnySpace, std::nullopt);

    windows_.setListUnreadable(true);
    EXPECT_TRUE(WindowCapture::windowCandidates(windows_, WindowListOption::allWindows, notesPid, false).empty());
}

TEST_F(WindowSelectionDesktopTest, StageManagerThumbnailsAreStaged)
{
    auto thumbnail = ScriptedWindowServer::window(1, notesPid, rect(20, 200, 180, 120), "Doc");
    auto overlay = ScriptedWindowServer::window(50, 88, rect(16, 204, 184, 116), "Gesture Blocking Overlay");
    overlay.entry.ownerName = "WindowManager";
    windows_.add(overlay).add(thumbnail);
    const auto found = WindowCapture::windowCandidates(windows_, WindowListOption::onScreenOnly, notesPid, true);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_TRUE(found[0].isStaged);
}

TEST_F(WindowSelectionDesktopTest, MinimizedOffScreenWindowsAreDroppedAndTheAppElementIsBounded)
{
    auto minimized = ScriptedWindowServer::window(1, notesPid, rect(0, 0, 500, 500), "Minimized");
    minimized.entry.isOnScreen = false;
    minimized.onAnyDesktop = true;
    auto otherSpace = ScriptedWindowServer::window(2, notesPid, rect(600, 0, 500, 500), "Elsewhere");
    otherSpace.entry.isOnScreen = false;
    otherSpace.onAnyDesktop = std::nullopt;
    windows_.add(minimized).add(otherSpace);
    accessibility_.addApplication(notesPid, "Notes",
        {
            N("AXWindow").attribute("AXWindowNumber", std::int64_t{1}).attribute("AXMinimized", true),
            N("AXWindow").frame(601, 1, 499, 500),
        });
    EXPECT_EQ(candidateIds(), (std::vector<std::uint32_t>{2}));
    EXPECT_EQ(accessibility_.messagingTimeoutSeconds(accessibility_.applicationElement(notesPid)), 0.5);
    EXPECT_EQ(windows_.listReads(WindowListOption::allWindows), 1);
}

TEST_F(WindowSelectionDesktopTest, MissingWindowsAreDiagnosed)
{
    const auto services = this->services();
    struct Case {
        const char* name;
        std::function<void()> setUp;
        bool recovery;
        std::string error;
    };
    auto offScreen = ScriptedWindowServer::window(1, notesPid, rect(0, 0, 500, 500), "Doc");
    offScreen.entry.isOnScreen = false;
    // Readable, but without windows.
    accessibility_.addApplication(notesPid, "Notes", {});
    const std::vector<Case> cases = {
        {"no window", [] {}, false,
            "window_not_found: app 'Notes' has no accessibility window; make sure the app has a visible window, then retry with "
            "--restore-window."},
        {"locked", [&] { windows_.add(ScriptedWindowServer::window(1, notesPid, rect(0, 0, 500, 500))); windows_.setScreenLocked(true); },
            false, "screen_locked: macOS screen is currently locked. Please unlock the screen to allow accessibility control of 'Notes'."},
        {"staged", [&] { windows_.add(offScreen); }, false,
            "window_not_found: app 'Notes' has no window on the current Space or Stage Manager stage; retry with --restore-window "
            "(activate) to bring it forward, or click its window once."},
        {"staged after recovery", [&] { windows_.add(offScreen); }, true,
            "window_not_found: app 'Notes' has no window on the current Space or Stage Manager stage; it could not be brought forward; "
            "click its window (or its Stage Manager thumbnail) once, then retry."},
    };
    for (const auto& test : cases) {
        windows_.remove(1);
        windows_.setScreenLocked(false);
        test.setUp();
        const auto appElement = accessibility_.applicationElement(notesPid);
        EXPECT_EQ(errorOf([&] { WindowRecovery::focusedWindow(services, appElement, notes(), test.recovery, std::nullopt); }), test.error)
            << test.name;
    }
}

TEST_F(WindowSelectionDesktopTest, BlockedAccessibilityIsRetriedForItsBudgetBeforeFailing)
{
    windows_.add(ScriptedWindowServer::window(1, notesPid, rect(0, 0, 500, 500), "Doc"));
    accessibility_.addApplication(notesPid, "Notes", {});
    const auto before = clock_.elapsed();
    EXPECT_EQ(errorOf([&] {
        WindowRecovery::focusedWindow(services(), accessibility_.applicationElement(notesPid), notes(), false, std::nullopt);
    }),
        "permission_denied: app 'Notes' has visible windows but no accessibility window (AX reads stayed blocked for 1500ms after "
        "retries). macOS Accessibility may need Orvane Computer Use toggled off and on again in System Settings.");
    EXPECT_EQ(clock_.elapsed() - before, 1500ms);
}

TEST_F(WindowSelectionDesktopTest, AnApplicationThatDoesNotRespondIsNeitherRecoveredNorRetried)
{
    windows_.add(ScriptedWindowServer::window(1, notesPid, rect(0, 0, 500, 500), "Doc"));
    accessibility_.addApplication(notesPid, "Notes", {N("AXWindow").title("Doc").frame(0, 0, 500, 500)});
    accessibility_.setApplicationResponse(notesPid, ApplicationResponse::stopped);
    const auto before = clock_.elapsed();
    EXPECT_EQ(errorOf([&] {
        WindowRecovery::focusedWindow(services(), accessibility_.applicationElement(notesPid), notes(), true, std::nullopt);
    }),
        "app_not_responding: app 'Notes' (pid 412) is stopped and does not respond; continue it (kill -CONT 412), then retry.");
    EXPECT_EQ(clock_.elapsed() - before, 0ms);
    EXPECT_TRUE(windows_.activationLog().empty());
}

TEST_F(WindowSelectionDesktopTest, RecoveryBringsAMinimizedWindowForwardAndWaitsUntilItIsFocused)
{
    auto minimized = ScriptedWindowServer::window(7, notesPid, rect(100, 100, 800, 600), "Groceries");
    minimized.entry.isOnScreen = false;
    minimized.onAnyDesktop = true;
    windows_.add(minimized);
    const auto app = accessibility_.addApplication(notesPid, "Notes",
        {
            N("AXWindow")
                .key("doc")
                .title("Groceries")
                .attribute("AXWindowNumber", std::int64_t{7})
                .attribute("AXMinimized", true)
                .settable("AXMinimized")
                .settable("AXMain")
                .settable("AXFocused")
                .actions({"AXRaise"})
                .frame(100, 100, 800, 600),
        });
    accessibility_.setAttribute(app, "AXFocusedWindow", accessibility_.element("doc"));
    // The window manager shows the window once asked; focus arrives with the second request.
    int activations = 0;
    windows_.onActivation([&](std::int32_t) {
        windows_.update(7, [](ScriptedWindow& window) { window.entry.isOnScreen = true; });
        if (++activations == 2)
            accessibility_.setFocusedApplication(notesPid);
    });

    // The window-server window matches a minimised accessibility window, so it is no candidate
    // and recovery names no window.
    const auto before = clock_.elapsed();
    const auto window = WindowRecovery::focusedWindow(services(), app, notes(), true, std::nullopt);
    EXPECT_EQ(window, accessibility_.element("doc"));
    EXPECT_EQ(windows_.activationLog(), (std::vector<std::string>{"unhide:412", "activate:412", "unhide:412", "activate:412"}));
    const auto sets = accessibility_.setValues(accessibility_.element("doc"));
    ASSERT_GE(sets.size(), 3u);
    EXPECT_EQ(sets[0], (std::pair<std::string, AccessibilityValue>{"AXMinimized", false}));
    EXPECT_EQ(accessibility_.calls(accessibility_.element("doc"), ScriptedAccessibility::Call::performAction, "AXRaise"), 2);
    // Seven polls to the reassertion, then the extra settle after becoming ready.
    EXPECT_EQ(clock_.elapsed() - before, 350ms + 50ms);
}

TEST_F(WindowSelectionDesktopTest, RecoveryThatNeverSucceedsGivesUpAfterTwoSeconds)
{
    auto offScreen = ScriptedWindowServer::window(7, notesPid, rect(100, 100, 800, 600), "Groceries");
    offScreen.entry.isOnScreen = false;
    offScreen.onAnyDesktop = true;
    windows_.add(offScreen);
    const auto app = accessibility_.addApplication(notesPid, "Notes", {N("AXWindow").attribute("AXMinimized", true)});
    const auto before = clock_.elapsed();
    const auto outcome = WindowRecovery::recoverWindow(services(), notes(), 7, std::nullopt);
    EXPECT_EQ(outcome, (WindowFocusSettling::Outcome{WindowFocusSettling::TimedOut{40, 5}}));
    EXPECT_EQ(clock_.elapsed() - before, 2000ms);
    (void)app;
}

TEST_F(WindowSelectionDesktopTest, RecoveryWithoutWindowActivationAsksThroughAccessibilityAlone)
{
    windows_.add(ScriptedWindowServer::window(7, notesPid, rect(100, 100, 800, 600), "Groceries"));
    const auto app = accessibility_.addApplication(notesPid, "Notes",
        {N("AXWindow").key("doc").title("Groceries").attribute("AXWindowNumber", std::int64_t{7}).actions({"AXRaise"}).frame(100, 100, 800, 600)});
    accessibility_.setAttribute(app, "AXFocusedWindow", accessibility_.element("doc"));
    // The window comes forward once raised through accessibility.
    accessibility_.onAction(accessibility_.element("doc"), "AXRaise", [&] { accessibility_.setFocusedApplication(notesPid); });
    auto desktop = services();
    desktop.activation = nullptr;
    const auto outcome = WindowRecovery::recoverWindow(desktop, notes(), 7, std::nullopt);
    EXPECT_TRUE(std::holds_alternative<WindowFocusSettling::Ready>(outcome));
    EXPECT_TRUE(windows_.activationLog().empty());
    EXPECT_GE(accessibility_.calls(app, ScriptedAccessibility::Call::setValue, "AXFrontmost"), 1);
    EXPECT_GE(accessibility_.calls(accessibility_.element("doc"), ScriptedAccessibility::Call::performAction, "AXRaise"), 1);
}

TEST_F(WindowSelectionDesktopTest, CaptureWindowMatchesAnAccessibilityWindow)
{
    const auto app = accessibility_.addApplication(notesPid, "Notes",
        {
            N("AXWindow").key("numbered").title("Numbered").attribute("AXWindowNumber", std::int64_t{5}).frame(0, 0, 300, 300),
            N("AXWindow").key("overlapping").title("Overlap").frame(1000, 1000, 800, 600),
            N("AXWindow").key("titled").title("Report").frame(3000, 3000, 10, 10),
            N("AXWindow").key("usable").frame(5000, 5000, 10, 10),
        });
    (void)app;
    struct Case {
        WindowCapture capture;
        bool requested;
        std::string window;
        std::string title;
        Rect bounds;
    };
    const auto usable = accessibility_.element("usable");
    const std::vector<Case> cases = {
        {{5, 0, rect(0, 0, 300, 300), "Other", false, {}}, true, "numbered", "Numbered", rect(0, 0, 300, 300)},
        // 750 × 550 of the 800 × 600 window overlap: at least 75 % of the smaller one.
        {{6, 0, rect(1050, 1050, 800, 600), std::nullopt, false, {}}, true, "overlapping", "Overlap", rect(1050, 1050, 800, 600)},
        {{6, 0, rect(1300, 1300, 800, 600), "Report", false, {}}, false, "titled", "Report", rect(1300, 1300, 800, 600)},
        {{6, 0, rect(1300, 1300, 800, 600), "Untitled doc", false, {}}, false, "usable", "Untitled doc", rect(1300, 1300, 800, 600)},
        // A staged thumbnail takes the real window's accessibility frame.
        {{6, 0, rect(10, 600, 200, 150), "Report", true, {}}, true, "titled", "Report", rect(3000, 3000, 10, 10)},
    };
    for (const auto& test : cases) {
        const auto matched = AccessibilityWindowLookup::matchCaptureWindow(accessibility_, accessibility_.applicationElement(notesPid),
            usable, test.capture, test.requested, "Notes");
        EXPECT_EQ(matched.window, accessibility_.element(test.window)) << test.window;
        EXPECT_EQ(matched.title, test.title);
        EXPECT_EQ(matched.coordinateBounds, test.bounds);
    }
    // 700 × 500 overlap is short of 75 %; a requested window must match by number or overlap.
    EXPECT_EQ(errorOf([&] {
        AccessibilityWindowLookup::matchCaptureWindow(accessibility_, accessibility_.applicationElement(notesPid), usable,
            {6, 0, rect(1100, 1100, 800, 600), "Report", false, {}}, true, "Notes");
    }),
        "window_not_found: could not match accessibility window to requested window; run get-app-state again or retry without a window "
        "selector");
}

TEST_F(WindowSelectionDesktopTest, UsableWindowLookupPrefersTheSystemFocus)
{
    const auto app = accessibility_.addApplication(notesPid, "Notes",
        {
            N("AXWindow").key("first").attribute("AXMinimized", true),
            N("AXSheet").key("sheet"),
            N("AXWindow").key("second"),
            N("AXWindow").key("focused"),
        });
    const auto systemWide = accessibility_.systemWideElement();
    EXPECT_EQ(AccessibilityWindowLookup::lookupUsableWindow(accessibility_, systemWide, app, notesPid), accessibility_.element("second"));
    accessibility_.setAttribute(app, "AXFocusedWindow", accessibility_.element("focused"));
    EXPECT_EQ(AccessibilityWindowLookup::lookupUsableWindow(accessibility_, systemWide, app, notesPid), accessibility_.element("focused"));
    accessibility_.setAttribute(app, "AXFocusedWindow", accessibility_.element("first"));
    accessibility_.setAttribute(app, "AXMainWindow", accessibility_.element("sheet"));
    EXPECT_EQ(AccessibilityWindowLookup::lookupUsableWindow(accessibility_, systemWide, app, notesPid), accessibility_.element("second"));
    EXPECT_EQ(AccessibilityWindowLookup::candidateAXWindows(accessibility_, app, {accessibility_.element("second")}).size(), 4u);
}

} // namespace
} // namespace orvane
