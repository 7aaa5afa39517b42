// "desktopState", "listWindows", "captureWindowJpeg", "captureWindowPng", "raiseWindow" and
// "restoreWindow" as whole answers on the scripted desktop.

#include "core/support/base64.hpp"
#include "core/windows/desktop_methods.hpp"
#include "scripted_desktop_fixture.hpp"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

constexpr std::int32_t notesPid = 412;
constexpr std::int32_t vaultPid = 500;

class DesktopMethodsTest : public testing::ScriptedDesktopTest {
protected:
    DesktopMethodsTest()
    {
        windows_.setDisplays({{Rect{{0, 0}, {1440, 900}}, 2, true}, {Rect{{1440, 0}, {1920, 1080}}, 1, false}});
        windows_.setCursor(Point{320.5, 200});
        workspace_.add({.pid = notesPid, .localizedName = " Notes\n", .bundleIdentifier = "com.example.notes", .isActive = true})
            .add({.pid = vaultPid, .localizedName = "1Password", .bundleIdentifier = "com.1password.1password"})
            .add({.pid = 600, .localizedName = "Empty"});
    }

    json desktopState(JSONParams params = {}) { return DesktopMethods::desktopState(services(), apps_, {"linux", "x11"}, params); }
};

TEST_F(DesktopMethodsTest, DesktopStateReportsScreensPointerAndFrontmostApp)
{
    const auto answer = desktopState();
    EXPECT_EQ(answer, json::parse(R"({
        "platform": "linux", "displayServer": "x11",
        "screens": [
            {"index": 0, "x": 0, "y": 0, "width": 1440, "height": 900, "scaleFactor": 2, "isPrimary": true},
            {"index": 1, "x": 1440, "y": 0, "width": 1920, "height": 1080, "scaleFactor": 1, "isPrimary": false}],
        "cursor": {"x": 320.5, "y": 200},
        "frontmostApp": {"name": "Notes", "bundle_id": "com.example.notes", "bundleId": "com.example.notes", "pid": 412, "active": true},
        "screenshotPngBase64": null})"));
    EXPECT_EQ(permissions_.screenCaptureChecks, 0);
    EXPECT_TRUE(capture_.mainDisplayCalls().empty());
}

TEST_F(DesktopMethodsTest, APasswordManagerInFrontIsHiddenAndPaintedOut)
{
    ScriptedWorkspace front;
    front.add({.pid = vaultPid, .localizedName = "1Password", .bundleIdentifier = "com.1password.1password", .isActive = true});
    windows_.add(ScriptedWindowServer::window(20, vaultPid, Rect{{100, 100}, {400, 300}}, "Vault"))
        .add(ScriptedWindowServer::window(21, notesPid, Rect{{0, 0}, {800, 600}}, "Doc"));
    auto desktop = services();
    desktop.workspace = &front;
    capture_.setMainDisplayImage(PixelImage::filled(400, 250, 0, 0, 0));
    const auto answer = DesktopMethods::desktopState(desktop, apps_, {"linux", "x11"}, {{"includeScreenshot", true}});
    EXPECT_TRUE(answer["frontmostApp"].is_null());
    ASSERT_TRUE(answer["screenshotPngBase64"].is_string());
    const auto png = codec_.decodePng(*Base64::decode(answer["screenshotPngBase64"].get<std::string>()));
    ASSERT_TRUE(png);
    EXPECT_EQ(std::pair(png->width, png->height), std::pair(400, 250));
    EXPECT_EQ(capture_.mainDisplayCalls(), (std::vector<std::vector<std::uint32_t>>{{20}}));
}

TEST_F(DesktopMethodsTest, TheScreenshotIsNullWheneverItCannotBeTaken)
{
    EXPECT_TRUE(desktopState({{"includeScreenshot", "true"}})["screenshotPngBase64"].is_null());
    EXPECT_TRUE(capture_.mainDisplayCalls().empty());

    capture_.setMainDisplayBehaviour(ScriptedCaptureBehaviour::hang);
    capture_.onCaptureStarted([this] { clock_.advance(3001ms); });
    EXPECT_TRUE(desktopState({{"includeScreenshot", true}})["screenshotPngBase64"].is_null());

    permissions_.screenCapture = [] { return false; };
    const auto before = clock_.elapsed();
    EXPECT_TRUE(desktopState({{"includeScreenshot", true}})["screenshotPngBase64"].is_null());
    EXPECT_EQ(clock_.elapsed() - before, 2000ms);
}

TEST_F(DesktopMethodsTest, ListWindowsDescribesEachNormalWindow)
{
    windows_.add(ScriptedWindowServer::window(7, notesPid, Rect{{1400.5, -10.5}, {800.4, 600.5}}, "Groceries"));
    windows_.add(ScriptedWindowServer::window(8, notesPid, Rect{{5000, 5000}, {300, 200}}));
    auto palette = ScriptedWindowServer::window(9, notesPid, Rect{{0, 0}, {900, 900}}, "Palette");
    palette.entry.layer = 3;
    palette.entry.alpha = 0.5;
    windows_.add(palette);
    const auto answer = DesktopMethods::listWindows(services(), apps_, {{"app", "notes"}});
    EXPECT_EQ(answer["app"], json::parse(R"({"name":"Notes","bundleId":"com.example.notes","pid":412,"isRunning":true,
        "lastUsedAt":null,"useCount":null})"));
    ASSERT_EQ(answer["windows"].size(), 2u);
    EXPECT_EQ(answer["windows"][0], json::parse(R"({"index":0,"app":{"name":"Notes","bundleId":"com.example.notes","pid":412},
        "id":7,"title":"Groceries","x":1401,"y":-11,"width":800,"height":601,"isMinimized":false,"isStaged":false,
        "isOffscreen":false,"screenIndex":1,"isMain":null,"platform":{"layer":0,"alpha":1.0}})"));
    EXPECT_EQ(answer["windows"][1]["title"], "");
    EXPECT_TRUE(answer["windows"][1]["screenIndex"].is_null());
    EXPECT_EQ(answer["windows"][1]["index"], 1);
}

TEST_F(DesktopMethodsTest, ListWindowsOfOffScreenAppsUsesAccessibilityForMinimizedWindows)
{
    auto minimized = ScriptedWindowServer::window(7, notesPid, Rect{{0, 0}, {800, 600}}, "Minimized");
    minimized.entry.isOnScreen = false;
    minimized.onAnyDesktop = true;
    auto elsewhere = ScriptedWindowServer::window(8, notesPid, Rect{{0, 0}, {700, 600}}, "Elsewhere");
    elsewhere.entry.isOnScreen = false;
    elsewhere.onAnyDesktop = true;
    windows_.add(minimized).add(elsewhere);
    accessibility_.addApplication(notesPid, "Notes",
        {ScriptedNode("AXWindow").attribute("AXWindowNumber", std::int64_t{7}).attribute("AXMinimized", true)});
    auto answer = DesktopMethods::listWindows(services(), apps_, {{"app", "Notes"}});
    ASSERT_EQ(answer["windows"].size(), 1u);
    EXPECT_EQ(answer["windows"][0]["id"], 8);
    EXPECT_EQ(answer["windows"][0]["isOffscreen"], true);
    EXPECT_EQ(answer["windows"][0]["isMinimized"], false);

    accessibility_.setTrusted(false);
    answer = DesktopMethods::listWindows(services(), apps_, {{"app", "Notes"}});
    ASSERT_EQ(answer["windows"].size(), 2u);
    EXPECT_EQ(answer["windows"][0]["isMinimized"], false);

    EXPECT_EQ(DesktopMethods::listWindows(services(), apps_, {{"app", "Empty"}})["windows"], json::array());
    EXPECT_EQ(errorOf([&] {
        DesktopMethods::listWindows(services(), apps_, {{"app", "1Password"}});
    }),
        "app_blocked: app '1Password' is blocked for safety");
    EXPECT_EQ(errorOf([&] { DesktopMethods::listWindows(services(), apps_, {}); }).substr(0, 17), "invalid_argument:");
}

TEST_F(DesktopMethodsTest, CaptureMethodsAnswerBase64OrCaptureFailed)
{
    windows_.add(ScriptedWindowServer::window(7, notesPid, Rect{{0, 0}, {100, 50}}, "Doc"));
    const auto png = DesktopMethods::captureWindowPng(services(), apps_, {{"windowId", 7}});
    const auto decoded = codec_.decodePng(*Base64::decode(png["data"].get<std::string>()));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(std::pair(decoded->width, decoded->height), std::pair(200, 100));
    const auto jpeg = DesktopMethods::captureWindowJpeg(services(), apps_, {{"windowId", 7}});
    EXPECT_EQ(Base64::decode(jpeg["data"].get<std::string>())->front(), 0xFF);

    capture_.setWindowBehaviour(7, ScriptedCaptureBehaviour::hang);
    capture_.onCaptureStarted([this] { clock_.advance(3001ms); });
    EXPECT_EQ(errorOf([&] {
        DesktopMethods::captureWindowJpeg(services(), apps_, {{"windowId", 7}});
    }),
        "capture_failed: failed to capture window 7");
    codec_.pngFails = true;
    capture_.setWindowBehaviour(7, ScriptedCaptureBehaviour::succeed);
    EXPECT_EQ(errorOf([&] {
        DesktopMethods::captureWindowPng(services(), apps_, {{"windowId", 7}});
    }),
        "capture_failed: failed to capture window 7");
}

// The display's scale is 2: a region of 20 × 10 points is 40 × 20 pixels, then scaled up.
TEST_F(DesktopMethodsTest, ZoomAnswersARegionAtFullResolutionScaledUp)
{
    windows_.add(ScriptedWindowServer::window(7, notesPid, Rect{{0, 0}, {100, 50}}, "Doc"));
    const auto sizeOf = [&](const json& answer) {
        const auto decoded = codec_.decodePng(*Base64::decode(answer["data"].get<std::string>()));
        return decoded ? std::pair(decoded->width, decoded->height) : std::pair(0, 0);
    };
    const auto plain = DesktopMethods::zoomWindow(services(), apps_, {{"windowId", 7}, {"x", 10}, {"y", 5}, {"w", 20}, {"h", 10}});
    EXPECT_EQ(sizeOf(plain), std::pair(40, 20));
    EXPECT_EQ(plain["width"], 40);
    const auto zoomed
        = DesktopMethods::zoomWindow(services(), apps_, {{"windowId", 7}, {"x", 10}, {"y", 5}, {"w", 20}, {"h", 10}, {"scale", 3}});
    EXPECT_EQ(sizeOf(zoomed), std::pair(120, 60));
    // Clipped to the window.
    const auto edge = DesktopMethods::zoomWindow(services(), apps_, {{"windowId", 7}, {"x", 90}, {"y", 40}, {"w", 50}, {"h", 50}});
    EXPECT_EQ(sizeOf(edge), std::pair(20, 20));

    EXPECT_EQ(errorOf([&] {
        DesktopMethods::zoomWindow(services(), apps_, {{"windowId", 7}, {"x", 200}, {"y", 5}, {"w", 20}, {"h", 10}});
    }),
        "invalid_argument: the region is outside window 7");
    EXPECT_EQ(errorOf([&] {
        DesktopMethods::zoomWindow(services(), apps_, {{"windowId", 7}, {"x", 0}, {"y", 0}, {"w", 0}, {"h", 10}});
    }),
        "invalid_argument: the region needs finite x and y and a positive w and h");
    EXPECT_EQ(errorOf([&] {
        DesktopMethods::zoomWindow(services(), apps_, {{"windowId", 7}, {"x", 0}, {"y", 0}, {"w", 5}, {"h", 5}, {"scale", 9}});
    }),
        "invalid_argument: scale must be from 1 to 8");
}

TEST_F(DesktopMethodsTest, RaiseWindowRaisesTheFirstWindowWhoseTitleContainsTheText)
{
    accessibility_.addApplication(notesPid, "Notes",
        {
            ScriptedNode("AXWindow").key("untitled").actions({"AXRaise"}),
            ScriptedNode("AXWindow").key("groceries").title("Weekly Groceries").actions({"AXRaise"}),
            ScriptedNode("AXWindow").key("later").title("Groceries for Later").actions({"AXRaise"}),
        });
    EXPECT_EQ(DesktopMethods::raiseWindow(services(), apps_, {{"app", "notes"}, {"title", "GROCERIES"}}), json::parse(R"({"ok":true})"));
    const auto raises = [&](const char* key) {
        return accessibility_.calls(accessibility_.element(key), ScriptedAccessibility::Call::performAction, "AXRaise");
    };
    EXPECT_EQ(std::tuple(raises("untitled"), raises("groceries"), raises("later")), std::tuple(0, 1, 0));
    // The application itself is not activated.
    EXPECT_TRUE(windows_.activationLog().empty());
    // A blank is text like any other; a missing title contains nothing.
    DesktopMethods::raiseWindow(services(), apps_, {{"app", "notes"}, {"title", " "}});
    EXPECT_EQ(std::tuple(raises("untitled"), raises("groceries")), std::tuple(0, 2));
    DesktopMethods::raiseWindow(services(), apps_, {{"app", "notes"}, {"title", "r l"}});
    EXPECT_EQ(raises("later"), 1);
}

TEST_F(DesktopMethodsTest, RaiseWindowFailures)
{
    accessibility_.addApplication(notesPid, "Notes", {ScriptedNode("AXWindow").title("Report")});
    accessibility_.addApplication(600, "Empty", {});
    workspace_.add({.pid = selfPid, .localizedName = "Orvane"});
    struct Case {
        JSONParams params;
        std::string error;
    };
    const std::vector<Case> cases = {
        {{{"app", "Empty"}, {"title", "x"}}, "window_not_found: Empty has no window"},
        {{{"app", "Notes"}, {"title", "Budget ÄRGER"}}, "window_not_found: Notes has no window titled \"budget ärger\""},
        {{{"app", "Notes"}, {"title", "rep"}}, "accessibility_error: AXRaise failed"},
        {{{"app", "Notes"}}, "invalid_argument: missing title"},
        {{{"app", "Orvane"}, {"title", "x"}},
            "app_blocked: controlling 'Orvane' is blocked for safety; read-only screenshots and state inspection are allowed"},
        {{{"app", "1Password"}, {"title", "x"}}, "app_blocked: app '1Password' is blocked for safety"},
    };
    for (const auto& test : cases)
        EXPECT_EQ(errorOf([&] { DesktopMethods::raiseWindow(services(), apps_, test.params); }), test.error);

    permissions_.accessibility = [] { return false; };
    const auto before = clock_.elapsed();
    EXPECT_EQ(errorOf([&] {
        DesktopMethods::raiseWindow(services(), apps_, {{"app", "Notes"}, {"title", "rep"}});
    }),
        "permission_denied: Accessibility permission is off");
    EXPECT_EQ(clock_.elapsed() - before, 1500ms);
}

TEST_F(DesktopMethodsTest, RestoreWindowAnswersOkEvenWhenTheWindowNeverComesForward)
{
    windows_.add(ScriptedWindowServer::window(7, notesPid, Rect{{0, 0}, {800, 600}}, "Doc"));
    accessibility_.addApplication(notesPid, "Notes", {ScriptedNode("AXWindow").key("doc").title("Doc").actions({"AXRaise"})});
    const auto before = clock_.elapsed();
    EXPECT_EQ(DesktopMethods::restoreWindow(services(), apps_, {{"app", "Notes"}}), json::parse(R"({"ok":true})"));
    EXPECT_EQ(clock_.elapsed() - before, 2000ms);
    EXPECT_EQ(windows_.activationLog().front(), "unhide:412");
    EXPECT_GE(accessibility_.calls(accessibility_.element("doc"), ScriptedAccessibility::Call::performAction, "AXRaise"), 1);

    workspace_.add({.pid = selfPid, .localizedName = "Orvane"});
    EXPECT_EQ(errorOf([&] {
        DesktopMethods::restoreWindow(services(), apps_, {{"app", "pid:999"}});
    }),
        "app_blocked: controlling 'Orvane' is blocked for safety; read-only screenshots and state inspection are allowed");
}

} // namespace
} // namespace orvane
