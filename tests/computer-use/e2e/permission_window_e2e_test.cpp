// The provider's permission onboarding window on a real headless desktop: read through
// AT-SPI (the window is GTK 3), pressed through AT-SPI, and photographed from the root window
// into the build folder in every state the desktop can reach.

#include "core/permissions/permission_drag_assistant_layout.hpp"
#include "linux/atspi/atspi_accessibility.hpp"
#include "linux/perception/library_image_codec.hpp"
#include "support/accessibility_value.hpp"
#include "support/child_process.hpp"
#include "support/desktop_suite.hpp"
#include "support/eventually.hpp"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <thread>
// The X11 headers last: Xlib's macros (None, Bool, Status) break headers included after them.
#include "linux/x11/ewmh_window_server.hpp"
#include "linux/x11/x11_connection.hpp"
#include "linux/x11/x11_screen_capture.hpp"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::eventually;
using testing::valueAs;

const std::string provider = testing::builtProviderPath();
const std::string windowTitle = "Enable Orvane Computer Use";
using testing::E2EBounds::windowBound;
// The window's rows follow the permissions it reads.
constexpr auto stateBound = 15000ms;
constexpr auto exitBound = testing::E2EBounds::processEndBound;

std::optional<int> exitCode(ChildProcess& process, std::chrono::milliseconds bound)
{
    const auto status = process.wait(bound);
    if (!status)
        return std::nullopt;
    return testing::exitCodeOf(*status);
}

// Saves the root window of this process's display as build/onboarding-screenshots/NAME.png.
void saveRootScreenshot(const std::string& name)
{
    const auto x11 = X11Connection::open();
    ASSERT_TRUE(x11) << "cannot open the desktop's X display";
    X11ScreenCapture capture(*x11);
    const auto image = capture.captureMainDisplay({}, {});
    ASSERT_TRUE(image && image->image) << "the root window could not be read";
    LibraryImageCodec codec;
    const auto png = codec.encodePng(*image->image);
    ASSERT_TRUE(png);
    const std::filesystem::path folder = ORVANE_E2E_OUTPUT_DIR;
    std::filesystem::create_directories(folder);
    std::ofstream(folder / (name + ".png"), std::ios::binary)
        .write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
}

// What a GTK 3 window shows, as its AT-SPI tree tells it.
struct WindowReading {
    std::vector<std::string> texts;
    std::vector<std::string> buttons;
    Element doneButton;

    bool hasText(const std::string& text) const { return std::find(texts.begin(), texts.end(), text) != texts.end(); }
};

class PermissionWindowProcessTest : public testing::DesktopSuite<PermissionWindowProcessTest> {
protected:
    static void SetUpTestSuite()
    {
        if (!startDesktop())
            return;
        (void)openBackends({.prefetchMode = AtspiAccessibility::PrefetchMode::disabled});
    }

    static std::string text(const Element& element, const char* name)
    {
        return valueAs<std::string>(backends_->accessibility().copyAttributeValue(element, name)).value_or("");
    }

    // Every text and button of the process's windows, depth first.
    static WindowReading read(std::int32_t pid)
    {
        WindowReading reading;
        const auto windows
            = valueAs<ElementList>(backends_->accessibility().copyAttributeValue(backends_->accessibility().applicationElement(pid),
                "AXWindows"));
        if (!windows)
            return reading;
        std::vector<Element> pending(windows->rbegin(), windows->rend());
        for (int visited = 0; !pending.empty() && visited < 500; ++visited) {
            const Element element = pending.back();
            pending.pop_back();
            const std::string role = text(element, "AXRole");
            const std::string title = text(element, "AXTitle");
            const std::string value = text(element, "AXValue");
            if (role == "AXButton") {
                reading.buttons.push_back(title);
                if (title == "Done")
                    reading.doneButton = element;
            } else if (role == "AXStaticText") {
                reading.texts.push_back(value.empty() ? title : value);
            }
            const auto below
                = valueAs<ElementList>(backends_->accessibility().copyAttributeValue(element, "AXChildren")).value_or(ElementList{});
            pending.insert(pending.end(), below.rbegin(), below.rend());
        }
        return reading;
    }
};

TEST_F(PermissionWindowProcessTest, TheCheckTurnsIntoTheReadyStateAndDoneEndsTheProcess)
{
    std::string error;
    auto process = desktop_->launch({provider, "--permissions", "accessibility"}, error);
    ASSERT_TRUE(process) << error;
    ASSERT_TRUE(desktop_->waitForWindow(windowTitle, windowBound)) << "the onboarding window did not appear";

    // The states in the order they were read: checking (when the read is quick enough to see
    // it), then ready; never the missing state on a desktop that grants both.
    std::vector<std::string> titles;
    WindowReading reading;
    ASSERT_TRUE(eventually(
        stateBound,
        [&] {
        reading = read(process->pid());
        for (const char* title : {"Checking Computer Use", "Computer Use is Ready", "Enable Orvane Computer Use"}) {
            if (reading.hasText(title) && (titles.empty() || titles.back() != title))
                titles.push_back(title);
        }
        return reading.hasText("Computer Use is Ready") && !reading.doneButton.isEmpty();
        }))
        << "the ready state was not reached; buttons: " << reading.buttons.size();
    EXPECT_EQ(titles.back(), "Computer Use is Ready");
    if (titles.size() > 1) {
        EXPECT_EQ(titles, (std::vector<std::string>{"Checking Computer Use", "Computer Use is Ready"}));
    }
    EXPECT_TRUE(reading.hasText("Orvane can use local apps when you ask."));
    EXPECT_EQ(reading.buttons, std::vector<std::string>{"Done"}) << "no cards once both are granted";
    // Let the window finish drawing before it is photographed.
    std::this_thread::sleep_for(300ms);
    saveRootScreenshot("onboarding-ready");

    EXPECT_EQ(backends_->accessibility().performAction(reading.doneButton, "AXPress"), AccessibilityResult::success);
    EXPECT_EQ(exitCode(*process, exitBound), 0) << "Done did not end the process";
}

TEST_F(PermissionWindowProcessTest, AGrantedSinglePermissionEndsTheProcessAtTheFirstCheck)
{
    for (const char* kind : {"screenshots", "accessibility"}) {
        std::string error;
        auto process = desktop_->launch({provider, "--permission", kind}, error);
        ASSERT_TRUE(process) << error;
        EXPECT_EQ(exitCode(*process, exitBound), 0) << kind;
    }
}

// A desktop without the accessibility bus, and programs whose session bus cannot be reached
// (so that nothing starts an accessibility bus on demand): Accessibility is missing.
class PermissionWindowWithoutAccessibilityTest : public testing::DesktopSuite<PermissionWindowWithoutAccessibilityTest> {
protected:
    static void SetUpTestSuite()
    {
        testing::HeadlessDesktopOptions options;
        options.accessibility = false;
        if (startDesktop(options))
            desktop_->useInThisProcess();
    }

    static std::unique_ptr<ChildProcess> launch(const std::vector<std::string>& argv, const std::string& logName)
    {
        testing::ChildOptions options;
        for (const auto& entry : desktop_->environment()) {
            if (entry.rfind("DBUS_SESSION_BUS_ADDRESS=", 0) != 0)
                options.environment.push_back(entry);
        }
        options.environment.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + desktop_->folder() + "/no-bus");
        options.environment.push_back("NO_AT_BRIDGE=1");
        options.outputFile = desktop_->folder() + "/" + logName + ".log";
        std::string error;
        auto process = ChildProcess::spawn(argv, options, error);
        EXPECT_TRUE(process) << error;
        return process;
    }
};

TEST_F(PermissionWindowWithoutAccessibilityTest, ShowsTheCheckThenTheMissingAccessibilityCard)
{
    auto process = launch({provider, "--permissions"}, "provider-window");
    ASSERT_TRUE(process);
    ASSERT_TRUE(desktop_->waitForWindow(windowTitle, windowBound)) << "the onboarding window did not appear";
    // The check takes the whole 1.5 s accessibility budget: the window is still checking.
    std::this_thread::sleep_for(200ms);
    saveRootScreenshot("onboarding-checking");
    std::this_thread::sleep_for(3000ms);
    saveRootScreenshot("onboarding-missing-accessibility");
    EXPECT_FALSE(process->hasExited()) << "the window ended by itself";
}

// A large window of the X class GNOME Settings has stands for the settings application.
TEST_F(PermissionWindowWithoutAccessibilityTest, TheAssistantSitsInTheSettingsWindowCornerAndEndsWhenItCloses)
{
    auto settings
        = launch({"zenity", "--text-info", "--width=800", "--height=600", "--class=Gnome-control-center", "--title=Settings"}, "settings");
    ASSERT_TRUE(settings);
    ASSERT_TRUE(desktop_->waitForWindow("Settings", windowBound)) << "the settings stand-in did not appear";
    auto process = launch({provider, "--permission", "accessibility"}, "provider-assistant");
    ASSERT_TRUE(process);
    ASSERT_TRUE(desktop_->waitForWindow("Drag orvane-computer-use-macos", windowBound)) << "the drag assistant did not appear";

    const auto x11 = X11Connection::open();
    ASSERT_TRUE(x11);
    EwmhWindowServer windowServer(*x11);
    std::optional<Rect> settingsFrame;
    std::optional<Rect> panelFrame;
    // The panel is mapped first and placed right after; wait until it sits still.
    ASSERT_TRUE(eventually(
        stateBound,
        [&] {
        const auto windows = windowServer.windowList(WindowListOption::onScreenOnly).value_or(std::vector<WindowServerEntry>{});
        for (const auto& window : windows) {
            if (window.title == "Settings")
                settingsFrame = window.bounds;
            if (window.title == "Drag orvane-computer-use-macos")
                panelFrame = window.bounds;
        }
        return settingsFrame && panelFrame && panelFrame->size.height > 0
            && *panelFrame == PermissionDragAssistantLayout::placeNearSettingsWindow(*settingsFrame, {{0, 0}, {1280, 800}});
        }))
        << "panel " << (panelFrame ? panelFrame->origin.x : -1) << "," << (panelFrame ? panelFrame->origin.y : -1) << " "
        << (panelFrame ? panelFrame->size.width : -1) << "x" << (panelFrame ? panelFrame->size.height : -1);
    std::this_thread::sleep_for(300ms);
    saveRootScreenshot("onboarding-drag-assistant");
    EXPECT_FALSE(process->hasExited());

    settings->terminate();
    EXPECT_EQ(exitCode(*process, exitBound), 0) << "closing the settings window did not end the assistant";
}

} // namespace
} // namespace orvane
