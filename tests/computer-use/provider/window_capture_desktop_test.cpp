// Window and main-display capture on the scripted desktop: pixel sizes from display scales,
// the 3 s bound around hanging captures, the encoded capture data and the window id checks.

#include "core/support/base64.hpp"
#include "core/windows/window_image_capture.hpp"
#include "scripted_desktop_fixture.hpp"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using Behaviour = ScriptedCaptureBehaviour;

constexpr std::int32_t editorPid = 300;
constexpr std::int32_t vaultPid = 301;

class WindowCaptureDesktopTest : public testing::ScriptedDesktopTest {
protected:
    WindowCaptureDesktopTest()
    {
        windows_.setDisplays({{Rect{{0, 0}, {1000, 800}}, 1, true}, {Rect{{1000, 0}, {1000, 800}}, 2, false}});
        workspace_.add({.pid = editorPid, .localizedName = "Editor"}).add({.pid = vaultPid, .localizedName = "1Password"});
        windows_.add(ScriptedWindowServer::window(10, editorPid, Rect{{1100, 100}, {100, 50}}, "Doc"))
            .add(ScriptedWindowServer::window(11, editorPid, Rect{{5000, 5000}, {100.5, 50}}, "Off"))
            .add(ScriptedWindowServer::window(20, vaultPid, Rect{{0, 0}, {300, 300}}, "Vault"));
    }

    void captureHangsPastTheBound(std::uint32_t windowId, Behaviour behaviour)
    {
        capture_.setWindowBehaviour(windowId, behaviour);
        capture_.onCaptureStarted([this] { clock_.advance(3001ms); });
    }
};

TEST_F(WindowCaptureDesktopTest, CapturesAtTheScaleOfTheDisplayShowingTheWindow)
{
    const auto capturer = WindowImageCapture::boundedWindowCapturer(services());
    WindowCandidate onRetina;
    onRetina.windowId = 10;
    onRetina.bounds = Rect{{1100, 100}, {100, 50}};
    WindowCandidate offEveryDisplay;
    offEveryDisplay.windowId = 11;
    offEveryDisplay.bounds = Rect{{5000, 5000}, {100.5, 50}};
    ASSERT_TRUE(capturer(onRetina));
    const auto image = capturer(offEveryDisplay);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->engine, "scripted");
    EXPECT_EQ(capture_.windowCalls(), (std::vector<ScriptedWindowCaptureCall>{{10, 200, 100}, {11, 101, 50}}));
}

TEST_F(WindowCaptureDesktopTest, AHangingCaptureLeavesNoImageAfterTheBound)
{
    for (const auto behaviour : {Behaviour::hang, Behaviour::hangIgnoringStop}) {
        captureHangsPastTheBound(10, behaviour);
        WindowCandidate candidate;
        candidate.windowId = 10;
        candidate.bounds = Rect{{1100, 100}, {100, 50}};
        EXPECT_FALSE(WindowImageCapture::boundedWindowCapturer(services())(candidate));
        EXPECT_FALSE(WindowImageCapture::captureJpegData(services(), 10));
        capture_.releaseHangs();
    }
}

TEST_F(WindowCaptureDesktopTest, CaptureDataIsJpegOrFullSizePng)
{
    const auto png = WindowImageCapture::capturePngData(services(), 10);
    ASSERT_TRUE(png);
    const auto decoded = codec_.decodePng(*png);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(std::pair(decoded->width, decoded->height), std::pair(200, 100));
    const auto jpeg = WindowImageCapture::captureJpegData(services(), 10);
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(codec_.decodeJpeg(*jpeg)->width, 200);

    capture_.setWindowBehaviour(10, Behaviour::fail);
    EXPECT_FALSE(WindowImageCapture::capturePngData(services(), 10));
    EXPECT_FALSE(WindowImageCapture::capturePngData(services(), 99));
}

TEST_F(WindowCaptureDesktopTest, RequestedWindowIdsAreChecked)
{
    windows_.add(ScriptedWindowServer::window(30, 555, Rect{{0, 0}, {300, 300}}));
    workspace_.setProcessExecutablePath(555, "/opt/Bitwarden/bitwarden");
    auto orphan = ScriptedWindowServer::window(31, 0, Rect{{0, 0}, {300, 300}});
    orphan.entry.ownerPid.reset();
    windows_.add(orphan);
    auto namedVault = ScriptedWindowServer::window(32, 556, Rect{{0, 0}, {300, 300}});
    namedVault.entry.ownerName = "KeePassXC";
    windows_.add(namedVault);
    const auto services = this->services();
    const std::vector<std::pair<JSONParams, std::string>> cases = {
        {{{"windowId", 10}}, "no error"},
        {{{"windowId", 0}}, "invalid_argument: windowId must be a positive integer"},
        {{{"windowId", -3}}, "invalid_argument: windowId must be a positive integer"},
        {{{"windowId", 4294967296.0}}, "invalid_argument: windowId must be a positive integer"},
        {{{"windowId", 77}}, "window_not_found: window 77 not found"},
        {{{"windowId", 31}}, "window_not_found: window 31 not found"},
        {{{"windowId", 20}}, "app_blocked: app '1Password' is blocked for safety"},
        {{{"windowId", 30}}, "app_blocked: window 30 belongs to a blocked app"},
        {{{"windowId", 32}}, "app_blocked: window 32 belongs to a blocked app"},
    };
    for (const auto& [params, expected] : cases)
        EXPECT_EQ(errorOf([&] { WindowImageCapture::validatedWindowIdForCapture(services, apps_, params); }), expected);
    EXPECT_EQ(clock_.elapsed(), 0ms);

    permissions_.screenCapture = [] { return false; };
    EXPECT_EQ(errorOf([&] {
        WindowImageCapture::validatedWindowIdForCapture(services, apps_, {{"windowId", 10}});
    }),
        "permission_denied: Screen Recording permission is required for Orvane Computer Use. Open Settings > Computer Use, grant "
        "Screen Recording to Orvane Computer Use, then retry.");
    EXPECT_EQ(clock_.elapsed(), 2000ms);
}

TEST_F(WindowCaptureDesktopTest, MainDisplayCaptureExcludesBlockedApplicationsWindows)
{
    auto helper = ScriptedWindowServer::window(40, 600, Rect{{0, 0}, {100, 100}});
    helper.entry.ownerName = "1Password";
    windows_.add(helper);
    ASSERT_TRUE(WindowImageCapture::captureMainDisplay(services(), apps_));
    EXPECT_EQ(capture_.mainDisplayCalls(), (std::vector<std::vector<std::uint32_t>>{{20, 40}}));

    capture_.setMainDisplayBehaviour(Behaviour::hang);
    capture_.onCaptureStarted([this] { clock_.advance(3001ms); });
    EXPECT_FALSE(WindowImageCapture::captureMainDisplay(services(), apps_));
}

} // namespace
} // namespace orvane
