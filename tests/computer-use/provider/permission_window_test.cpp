// The onboarding window and its drag assistant on a scripted desktop and a virtual-time main
// loop: show attempts and following of the settings window, dismissal, the status updates and
// the rules that end the application.

#include "core/permissions/permission_drag_assistant_controller.hpp"
#include "core/permissions/permission_window_controller.hpp"
#include "scripted/scripted_main_loop.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

using namespace std::chrono_literals;
using Stage = PermissionViewState::Stage;

Rect rect(double x, double y, double width, double height)
{
    return {{x, y}, {width, height}};
}

WindowServerEntry window(const std::string& owner, Rect bounds)
{
    WindowServerEntry entry;
    entry.ownerName = owner;
    entry.bounds = bounds;
    entry.layer = 0;
    entry.alpha = 1.0;
    entry.isOnScreen = true;
    return entry;
}

const Rect screen = rect(0, 0, 1280, 800);
const Rect settingsFrame = rect(200, 100, 800, 600);
// 18 inside the settings window's bottom-right corner.
const Rect besideSettings = rect(592, 590, 390, 92);

// What the toolkit was asked to do with the panel, in order.
struct PanelLog {
    std::vector<std::string> calls;
    bool visible = false;
    bool closed = false;
    std::optional<Rect> frame;
    int created = 0;
};

class RecordingPanel final : public PermissionDragAssistantPanel {
public:
    explicit RecordingPanel(PanelLog& log) : log_(log)
    {
        ++log_.created;
        log_.visible = false;
        log_.closed = false;
    }
    bool isVisible() const override { return log_.visible; }
    void showAt(const Rect& frame) override
    {
        EXPECT_FALSE(log_.closed) << "a closed panel was shown";
        log_.calls.push_back("show");
        log_.visible = true;
        log_.frame = frame;
    }
    void hide() override
    {
        log_.calls.push_back("hide");
        log_.visible = false;
    }
    void close() override
    {
        log_.calls.push_back("close");
        log_.visible = false;
        log_.closed = true;
    }

private:
    PanelLog& log_;
};

class ScriptedAssistantDesktop final : public PermissionDragAssistantDesktop {
public:
    std::optional<std::vector<WindowServerEntry>> windows = std::vector<WindowServerEntry>{};
    std::vector<Rect> screens{screen};
    std::optional<std::string> frontmost;
    int terminations = 0;

    std::optional<std::vector<WindowServerEntry>> onScreenWindows() override { return windows; }
    std::vector<Rect> screenVisibleFrames() override { return screens; }
    std::optional<std::string> frontmostApplicationId() override { return frontmost; }
    void terminateApplication() override { ++terminations; }
};

// Runs virtual time forward in small steps so that repeating work reschedules as it would.
void runFor(ScriptedMainLoop& loop, std::chrono::milliseconds duration)
{
    constexpr auto step = 10ms;
    loop.runPending();
    for (auto passed = 0ms; passed < duration; passed += step) {
        loop.advance(step);
        loop.runPending();
    }
}

class DragAssistantTest : public ::testing::Test {
protected:
    void start(std::optional<Rect> fallbackVisibleFrame = std::nullopt)
    {
        assistant_ = std::make_unique<PermissionDragAssistantController>(
            loop_, desktop_, std::make_unique<RecordingPanel>(panel_), fallbackVisibleFrame, [this] { ++refreshes_; }, [this] { ++closes_; });
        assistant_->start();
    }

    ScriptedMainLoop loop_;
    ScriptedAssistantDesktop desktop_;
    PanelLog panel_;
    int refreshes_ = 0;
    int closes_ = 0;
    std::unique_ptr<PermissionDragAssistantController> assistant_;
};

TEST_F(DragAssistantTest, TheFirstShowAttemptPlacesThePanelBesideAVisibleSettingsWindow)
{
    desktop_.windows = {window("Gnome-control-center", settingsFrame)};
    start();
    runFor(loop_, 110ms);
    EXPECT_FALSE(panel_.visible);
    runFor(loop_, 20ms);
    EXPECT_TRUE(panel_.visible);
    EXPECT_EQ(panel_.frame, besideSettings);
    EXPECT_EQ(refreshes_, 0) << "showing is not following";
}

TEST_F(DragAssistantTest, FollowingMovesThePanelWithTheWindowAndRefreshesThePermissions)
{
    desktop_.windows = {window("Gnome-control-center", settingsFrame)};
    start();
    runFor(loop_, 360ms);
    EXPECT_EQ(refreshes_, 1);
    desktop_.windows = {window("Gnome-control-center", rect(300, 150, 800, 600))};
    runFor(loop_, 350ms);
    EXPECT_EQ(refreshes_, 2);
    EXPECT_EQ(panel_.frame, rect(692, 640, 390, 92));
    EXPECT_TRUE(panel_.visible);
}

TEST_F(DragAssistantTest, ASettingsWindowThatNeverAppearsLeavesThePanelHiddenAndTheApplicationRunning)
{
    desktop_.windows = {window("Mousepad", settingsFrame)};
    start();
    runFor(loop_, 10s);
    EXPECT_EQ(panel_.calls, std::vector<std::string>{});
    EXPECT_EQ(desktop_.terminations, 0);
    EXPECT_FALSE(assistant_->hasSeenSettingsWindow());
}

TEST_F(DragAssistantTest, TheLastAttemptUsesTheBottomCentreWhenTheSettingsApplicationIsFrontmostWithoutItsWindow)
{
    desktop_.frontmost = "org.gnome.Settings";
    start(rect(0, 0, 1000, 700));
    runFor(loop_, 2490ms);
    EXPECT_FALSE(panel_.visible);
    runFor(loop_, 20ms);
    EXPECT_TRUE(panel_.visible);
    // x = (1000 - 390) / 2, y = 700 - 92 - 24.
    EXPECT_EQ(panel_.frame, rect(305, 584, 390, 92));
}

TEST_F(DragAssistantTest, ALateWindowIsPickedUpByTheNextFollowTick)
{
    start();
    runFor(loop_, 1000ms);
    EXPECT_FALSE(panel_.visible);
    desktop_.windows = {window("Gnome-control-center", settingsFrame)};
    // Follow ticks run at 0.35, 0.70, 1.05 s.
    runFor(loop_, 60ms);
    EXPECT_TRUE(panel_.visible);
    EXPECT_EQ(panel_.frame, besideSettings);
}

TEST_F(DragAssistantTest, ACoveredWindowHidesThePanelAndClosingTheSeenWindowEndsTheApplication)
{
    desktop_.windows = {window("Gnome-control-center", settingsFrame)};
    start();
    runFor(loop_, 400ms);
    ASSERT_TRUE(panel_.visible);
    desktop_.windows = {window("Mousepad", screen), window("Gnome-control-center", settingsFrame)};
    runFor(loop_, 350ms);
    EXPECT_FALSE(panel_.visible);
    EXPECT_EQ(desktop_.terminations, 0);
    desktop_.windows = std::vector<WindowServerEntry>{};
    runFor(loop_, 350ms);
    EXPECT_EQ(desktop_.terminations, 1);
    runFor(loop_, 2s);
    EXPECT_EQ(desktop_.terminations, 1) << "the follow timer stops once it ended the application";
}

TEST_F(DragAssistantTest, AWindowSeenOnlyCoveredStillCountsAsSeen)
{
    desktop_.windows = {window("Mousepad", screen), window("Gnome-control-center", settingsFrame)};
    start();
    runFor(loop_, 400ms);
    EXPECT_FALSE(panel_.visible);
    EXPECT_TRUE(assistant_->hasSeenSettingsWindow());
    desktop_.windows = std::vector<WindowServerEntry>{};
    runFor(loop_, 350ms);
    EXPECT_EQ(desktop_.terminations, 1);
}

TEST_F(DragAssistantTest, AnUnreadableWindowListIsNotAClosedSettingsWindow)
{
    desktop_.windows = {window("Gnome-control-center", settingsFrame)};
    start();
    runFor(loop_, 400ms);
    desktop_.windows.reset();
    runFor(loop_, 2s);
    EXPECT_EQ(desktop_.terminations, 0);
    EXPECT_TRUE(panel_.visible);
}

TEST_F(DragAssistantTest, DismissingCancelsTheAttemptsAndStopsFollowing)
{
    start();
    runFor(loop_, 200ms);
    assistant_->dismiss();
    desktop_.windows = {window("Gnome-control-center", settingsFrame)};
    runFor(loop_, 3s);
    desktop_.windows = std::vector<WindowServerEntry>{};
    runFor(loop_, 1s);
    EXPECT_EQ(panel_.calls, std::vector<std::string>{"close"});
    EXPECT_EQ(refreshes_, 0);
    EXPECT_EQ(closes_, 0) << "dismissing does not run onClose";
    EXPECT_EQ(desktop_.terminations, 0);
}

TEST_F(DragAssistantTest, TheCloseButtonDismissesThenRunsOnClose)
{
    desktop_.windows = {window("Gnome-control-center", settingsFrame)};
    start();
    runFor(loop_, 400ms);
    assistant_->close();
    EXPECT_EQ(closes_, 1);
    EXPECT_TRUE(panel_.closed);
    runFor(loop_, 3s);
    EXPECT_EQ(panel_.calls, (std::vector<std::string>{"show", "show", "close"}));
}

TEST_F(DragAssistantTest, DelayedWorkOfADestroyedAssistantDoesNothing)
{
    desktop_.windows = {window("Gnome-control-center", settingsFrame)};
    start();
    assistant_.reset();
    runFor(loop_, 3s);
    EXPECT_EQ(panel_.calls, std::vector<std::string>{"close"});
}

// The toolkit side of the onboarding window, recorded.
class RecordingShell final : public PermissionWindowShell {
public:
    explicit RecordingShell(PanelLog& panel) : panel_(panel) {}
    void showWindow() override
    {
        windowShown = true;
        calls.push_back("showWindow");
    }
    void closeWindow() override
    {
        windowShown = false;
        calls.push_back("closeWindow");
    }
    void renderView(const PermissionViewState& state) override { rendered.push_back(state); }
    void openSettingsPage(PermissionKind kind) override
    {
        calls.push_back(kind == PermissionKind::accessibility ? "open accessibility" : "open screenshots");
    }
    std::unique_ptr<PermissionDragAssistantPanel> createDragAssistantPanel(PermissionKind kind, std::function<void()> onCloseButton) override
    {
        calls.push_back(kind == PermissionKind::accessibility ? "assistant accessibility" : "assistant screenshots");
        pressCloseButton = std::move(onCloseButton);
        return std::make_unique<RecordingPanel>(panel_);
    }
    std::optional<Rect> windowScreenVisibleFrame() override { return screen; }
    void terminateApplication() override { ++terminations; }

    std::vector<std::string> calls;
    std::vector<PermissionViewState> rendered;
    std::function<void()> pressCloseButton;
    bool windowShown = false;
    int terminations = 0;

private:
    PanelLog& panel_;
};

class PermissionWindowTest : public ::testing::Test {
protected:
    void start(std::optional<PermissionKind> initialPermission)
    {
        controller_ = std::make_unique<PermissionWindowController>(initialPermission, shell_, desktop_, loop_, [this] { ++refreshes_; });
        controller_->start();
    }
    Stage lastStage() const { return shell_.rendered.back().stage; }

    ScriptedMainLoop loop_;
    ScriptedAssistantDesktop desktop_;
    PanelLog panel_;
    RecordingShell shell_{panel_};
    int refreshes_ = 0;
    std::unique_ptr<PermissionWindowController> controller_;
};

TEST_F(PermissionWindowTest, TheGeneralWindowChecksThenTurnsReadyAndDoneEndsTheApplication)
{
    start(std::nullopt);
    EXPECT_EQ(shell_.calls, std::vector<std::string>{"showWindow"});
    ASSERT_EQ(shell_.rendered.size(), 1u);
    EXPECT_EQ(lastStage(), Stage::notYetChecked);
    EXPECT_EQ(refreshes_, 1);

    controller_->applyPermissionStatus({true, true});
    EXPECT_EQ(lastStage(), Stage::bothGranted);
    EXPECT_EQ(shell_.terminations, 0);
    controller_->done();
    EXPECT_FALSE(shell_.windowShown);
    EXPECT_EQ(shell_.terminations, 1);
    controller_->windowClosed();
    EXPECT_EQ(shell_.terminations, 1) << "the toolkit's close notice after Done ends nothing twice";
}

TEST_F(PermissionWindowTest, TheViewIsRebuiltOnlyWhenTheStatusChanges)
{
    start(std::nullopt);
    const PermissionStatusSnapshot sequence[] = {{false, true}, {false, true}, {false, true}, {true, true}, {true, true}};
    for (const auto& snapshot : sequence)
        controller_->applyPermissionStatus(snapshot);
    ASSERT_EQ(shell_.rendered.size(), 3u);
    EXPECT_EQ(shell_.rendered[1].stage, Stage::somethingMissing);
    ASSERT_EQ(shell_.rendered[1].cards.size(), 1u);
    EXPECT_EQ(shell_.rendered[1].cards[0].kind, PermissionKind::accessibility);
    EXPECT_EQ(shell_.rendered[2].stage, Stage::bothGranted);
    EXPECT_EQ(shell_.terminations, 0);
}

TEST_F(PermissionWindowTest, AllowOpensTheSettingsAndAnAssistantThatClosesOnceItsPermissionIsGranted)
{
    start(std::nullopt);
    controller_->applyPermissionStatus({false, false});
    controller_->allow(PermissionKind::accessibility);
    EXPECT_EQ(shell_.calls, (std::vector<std::string>{"showWindow", "open accessibility", "assistant accessibility"}));
    EXPECT_TRUE(controller_->isDragAssistantOpen());

    // Allowing the other permission replaces the assistant.
    controller_->allow(PermissionKind::screenshots);
    EXPECT_EQ(panel_.created, 2);
    EXPECT_EQ(controller_->dragAssistantPermission(), PermissionKind::screenshots);

    controller_->applyPermissionStatus({true, false});
    EXPECT_TRUE(controller_->isDragAssistantOpen()) << "another permission's grant leaves it open";
    controller_->applyPermissionStatus({true, true});
    EXPECT_FALSE(controller_->isDragAssistantOpen());
    EXPECT_TRUE(panel_.closed);
    EXPECT_EQ(lastStage(), Stage::bothGranted);
    EXPECT_EQ(shell_.terminations, 0);
    loop_.runPending();
}

TEST_F(PermissionWindowTest, InTheGeneralWindowTheAssistantsCloseButtonLeavesTheApplicationRunning)
{
    start(std::nullopt);
    controller_->allow(PermissionKind::accessibility);
    shell_.pressCloseButton();
    EXPECT_FALSE(controller_->isDragAssistantOpen());
    EXPECT_EQ(shell_.terminations, 0);
    controller_->windowClosed();
    EXPECT_EQ(shell_.terminations, 1);
}

TEST_F(PermissionWindowTest, ASinglePermissionOpensItsSettingsAndAssistantWithoutTheWindow)
{
    start(PermissionKind::accessibility);
    EXPECT_EQ(shell_.calls, (std::vector<std::string>{"open accessibility", "assistant accessibility"}));
    EXPECT_FALSE(shell_.windowShown);
    EXPECT_EQ(refreshes_, 1);
    // The other permission changes nothing but the hidden view.
    controller_->applyPermissionStatus({false, true});
    EXPECT_EQ(shell_.terminations, 0);
    EXPECT_TRUE(controller_->isDragAssistantOpen());
    controller_->applyPermissionStatus({true, true});
    EXPECT_EQ(shell_.terminations, 1);
    EXPECT_TRUE(panel_.closed);
    controller_->applyPermissionStatus({true, true});
    EXPECT_EQ(shell_.terminations, 1);
}

TEST_F(PermissionWindowTest, AGrantedSinglePermissionEndsTheApplicationAtTheFirstRefresh)
{
    for (const auto kind : {PermissionKind::accessibility, PermissionKind::screenshots}) {
        RecordingShell shell(panel_);
        PermissionWindowController controller(kind, shell, desktop_, loop_, [] {});
        controller.start();
        const PermissionStatusSnapshot granted{kind == PermissionKind::accessibility, kind == PermissionKind::screenshots};
        controller.applyPermissionStatus(granted);
        EXPECT_EQ(shell.terminations, 1);
    }
}

TEST_F(PermissionWindowTest, ASinglePermissionEndsWhenItsAssistantIsClosedOrItsSettingsWindowGoesAway)
{
    start(PermissionKind::screenshots);
    shell_.pressCloseButton();
    EXPECT_EQ(shell_.terminations, 1);

    RecordingShell shell(panel_);
    PermissionWindowController controller(PermissionKind::accessibility, shell, desktop_, loop_, [] {});
    desktop_.windows = {window("Gnome-control-center", settingsFrame)};
    controller.start();
    runFor(loop_, 400ms);
    EXPECT_TRUE(panel_.visible);
    desktop_.windows = std::vector<WindowServerEntry>{};
    runFor(loop_, 350ms);
    EXPECT_EQ(desktop_.terminations, 1);
}

TEST_F(PermissionWindowTest, TheWindowBecomingActiveRefreshes)
{
    start(std::nullopt);
    controller_->applicationDidBecomeActive();
    EXPECT_EQ(refreshes_, 2);
}

} // namespace
} // namespace orvane
