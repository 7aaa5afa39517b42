// The permission checks on a private desktop: the screen-capture check reads the screen on a
// connection of its own and leaves the process-wide X error handler to the threads that set it;
// the accessibility check keeps its bus connection between checks and never answers from a
// connection whose bus is gone.

#include "linux/permissions/linux_permissions.hpp"
#include "support/desktop_suite.hpp"

#include <atomic>
#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <chrono>
#include <thread>
// Xlib last: its macros (None, Bool, Status) break headers included after it.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace orvane {
namespace {

class LinuxPermissionsTest : public testing::DesktopSuite<LinuxPermissionsTest> {
protected:
    static void SetUpTestSuite()
    {
        testing::HeadlessDesktopOptions options;
        options.windowManager = false;
        options.accessibility = false;
        if (startDesktop(options))
            desktop_->useInThisProcess();
    }
};

std::atomic<int> errorsSeen = 0;

int countError(Display*, XErrorEvent*)
{
    ++errorsSeen;
    return 0;
}

TEST_F(LinuxPermissionsTest, ScreenCaptureIsTrustedWhereTheDisplayCanBeRead)
{
    LinuxPermissions permissions;
    EXPECT_TRUE(permissions.screenCaptureTrusted());

    const std::string display = std::getenv("DISPLAY");
    setenv("DISPLAY", ":32767", 1);
    const bool withoutServer = permissions.screenCaptureTrusted();
    setenv("DISPLAY", display.c_str(), 1);
    EXPECT_FALSE(withoutServer) << "no X server listens on :32767";
}

// Another thread's X errors reach that thread's handler while checks run beside it: a check that
// swapped the process-wide handler for its own would swallow some of them.
TEST_F(LinuxPermissionsTest, ScreenCaptureCheckLeavesTheProcessErrorHandlerAlone)
{
    constexpr int provokedErrors = 300;
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    errorsSeen = 0;
    const auto previous = XSetErrorHandler(countError);

    std::atomic<bool> done = false;
    std::atomic<int> checks = 0;
    std::thread checker([&] {
        LinuxPermissions permissions;
        while (!done) {
            if (permissions.screenCaptureTrusted())
                ++checks;
        }
    });
    // The errors are provoked while checks run: on a loaded machine the checker's thread may not
    // have run a single check before the loop below is done.
    constexpr auto firstCheckBound = std::chrono::seconds(10);
    const auto firstCheckDeadline = std::chrono::steady_clock::now() + firstCheckBound;
    while (checks.load() == 0 && std::chrono::steady_clock::now() < firstCheckDeadline)
        std::this_thread::yield();
    // No window has id 1: each read fails with BadDrawable, reported to the handler.
    for (int index = 0; index < provokedErrors; ++index) {
        XImage* image = XGetImage(display, 1, 0, 0, 1, 1, AllPlanes, ZPixmap);
        if (image)
            XDestroyImage(image);
    }
    XSync(display, False);
    done = true;
    checker.join();

    EXPECT_EQ(XSetErrorHandler(previous), countError);
    XCloseDisplay(display);
    EXPECT_GT(checks.load(), 0);
    EXPECT_EQ(errorsSeen.load(), provokedErrors);
}

TEST(LinuxAccessibilityPermissionTest, IsTrustedWhileTheRegistryAnswersAndNotOnceItsBusIsGone)
{
    std::string error;
    testing::HeadlessDesktopOptions options;
    options.windowManager = false;
    auto desktop = testing::HeadlessDesktop::start(options, error);
    ASSERT_TRUE(desktop) << "cannot start the headless desktop: " << error;
    desktop->useInThisProcess();

    LinuxPermissions permissions;
    EXPECT_TRUE(permissions.accessibilityTrusted());
    EXPECT_TRUE(permissions.accessibilityTrusted()) << "the second check goes through the kept connection";

    desktop.reset();
    EXPECT_FALSE(permissions.accessibilityTrusted()) << "the desktop and its accessibility bus have ended";
}

} // namespace
} // namespace orvane
