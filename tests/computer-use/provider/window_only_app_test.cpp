// An application that exports no accessibility at all (a terminal like xterm), through the
// provider on the scripted desktop: it is observed as its window, with its screenshot and its
// recognised text, at once and without a permission error; foreground input reaches it once
// the window server gives its window the keyboard focus; background delivery and accessibility
// actions are refused with their existing answers; an effect nothing can read back stays
// unverifiable. A registry that does not answer stays a permission problem.

#include "provider/provider.hpp"
#include "scripted/scripted_text_recognizer.hpp"
#include "scripted_desktop_fixture.hpp"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using N = ScriptedNode;

constexpr std::int32_t terminalPid = 500;
constexpr std::uint32_t terminalWindow = 31;
// An accessible application whose window can hold the keyboard focus instead.
constexpr std::int32_t notesPid = 412;
constexpr std::uint32_t notesWindow = 7;

const std::string terminalTree = "App=org.example.Terminal (pid 500)\n"
                                 "Window: \"Shell\", App: Terminal.\n"
                                 "\n"
                                 "0 standard window Shell\n"
                                 "\n"
                                 "No UI element is currently focused.";
const std::string backgroundRefusal = R"({"deliveryPath": "background_native", "path": "background_native", "effect": "refused",
    "effectDetail": {"treeChanged": false,
        "reason": "the application exports no accessibility tree; its input can only be delivered in the foreground"},
    "escalation": {"recommended": "foreground", "reason": "application_without_accessibility"},
    "verification": {"state": "unverified",
        "reason": "the application exports no accessibility tree; its input can only be delivered in the foreground",
        "expected": null, "actualPreview": null},
    "actionName": null, "fallbackReason": null, "targetWindowId": 31})";

class WindowOnlyAppTest : public testing::ScriptedDesktopTest {
protected:
    WindowOnlyAppTest()
    {
        windows_.setDisplays({{Rect{{0, 0}, {1440, 900}}, 1, true}});
        workspace_.add({.pid = terminalPid, .localizedName = "Terminal", .bundleIdentifier = "org.example.Terminal", .isActive = true});
        workspace_.add({.pid = notesPid, .localizedName = "Notes", .bundleIdentifier = "com.example.notes"});
        windows_.add(ScriptedWindowServer::window(terminalWindow, terminalPid, Rect{{200, 100}, {600, 400}}, "Shell"));
        windows_.add(ScriptedWindowServer::window(notesWindow, notesPid, Rect{{300, 150}, {300, 200}}, "Groceries"));
        const auto notes = accessibility_.addApplication(notesPid, "Notes",
            {N("AXWindow").key("notes").title("Groceries").attribute("AXWindowNumber", std::int64_t{notesWindow}).frame(300, 150, 300, 200)});
        accessibility_.setAttribute(notes, "AXFocusedWindow", accessibility_.element("notes"));
        windows_.setKeyboardFocus(KeyboardFocusWindow{terminalWindow, std::nullopt});
        // Boxes are normalised with a bottom-left origin: window-local (0, 25, 300 × 25) and (0, 50, 37.5 × 25).
        recognizer_.script(TextRecognitionLevel::accurate,
            ScriptedRecognition::lines({
                scriptedLine("ready> echo hi", 0.9F, Rect{{0, 0.875}, {0.5, 0.0625}}),
                scriptedLine("hi", 0.8F, Rect{{0, 0.8125}, {0.0625, 0.0625}}),
            }));
    }

    json getAppState(JSONParams params)
    {
        params.emplace("app", "Terminal");
        return provider_.handle("getAppState", params);
    }

    json act(const std::string& method, JSONParams params)
    {
        params.emplace("app", "Terminal");
        params.emplace("noScreenshot", true);
        return provider_.handle(method, params);
    }

    // "down:<key or text>" and "up:…" for posted key events, "mouse <type>@x,y" for mouse events,
    // "scroll@x,y"; each followed by "→pid" for events posted to a process.
    std::vector<std::string> postedTrace() const
    {
        std::vector<std::string> trace;
        for (const auto& [event, pid] : events_.posted()) {
            std::string text;
            if (event.kind == InputEvent::Kind::keyboard) {
                const auto typed = std::string(event.unicodeString.begin(), event.unicodeString.end());
                text = (event.keyDown ? "down:" : "up:") + (typed.empty() ? std::to_string(event.virtualKey) : typed);
            } else {
                const auto at
                    = "@" + std::to_string(static_cast<int>(event.location.x)) + "," + std::to_string(static_cast<int>(event.location.y));
                text = event.kind == InputEvent::Kind::mouse ? "mouse " + std::to_string(event.mouseType) + at : "scroll" + at;
            }
            trace.push_back(pid ? text + "→" + std::to_string(*pid) : text);
        }
        return trace;
    }

    ScriptedTextRecognizer recognizer_;
    VisionPerception::Runner runner_{recognizer_, codec_, clock_};
    Provider provider_{ProviderEnvironment{.platform = "linux",
        .workspace = &workspace_,
        .accessibility = &accessibility_,
        .selfPid = selfPid,
        .displayServer = "x11",
        .desktop = services(),
        .perception = &runner_}};
};

TEST_F(WindowOnlyAppTest, TheWindowIsTheTreeWithItsScreenshotAndRecognisedTextAtOnce)
{
    const auto before = clock_.elapsed();
    auto answer = getAppState({{"includePerception", true}});
    EXPECT_EQ(clock_.elapsed() - before, 0ms);
    const auto& snapshot = answer["snapshot"];
    EXPECT_EQ(snapshot["treeText"],
        "App=org.example.Terminal (pid 500)\n"
        "Window: \"Shell\", App: Terminal.\n"
        "\n"
        "0 standard window Shell\n"
        "1 ocr_text \"ready> echo hi\" {perception}\n"
        "2 ocr_text \"hi\" {perception}\n"
        "\n"
        "No UI element is currently focused.");
    EXPECT_EQ(snapshot["window"], json::parse(R"({"id": 31, "title": "Shell", "x": 200, "y": 100, "width": 600, "height": 400,
        "isMinimized": false, "isStaged": false, "isOffscreen": false, "screenIndex": 0, "platform": {"layer": 0}})"));
    EXPECT_EQ(snapshot["elementCount"], 3);
    EXPECT_TRUE(snapshot["focusedElementId"].is_null());
    EXPECT_EQ(answer["perception"], json::parse(R"({"status": "ok", "engine": "vision", "regionCount": 2})"));
    EXPECT_EQ(answer["screenshotStatus"], json::parse(R"({"state": "captured", "metadata": {"engine": "scripted", "windowId": 31}})"));
    EXPECT_TRUE(answer["screenshot"].is_object());

    // The window's record comes from the window server and offers no action; the regions follow it.
    ASSERT_EQ(answer["elements"].size(), 3u);
    for (auto& element : answer["elements"])
        element.erase("confidence");
    EXPECT_EQ(answer["elements"], json::parse(R"([
        {"index": 0, "role": "standard window", "name": "Shell", "actions": [], "source": "window", "x": 0, "y": 0, "w": 600, "h": 400},
        {"index": 1, "role": "ocr_text", "name": "ready> echo hi", "actions": [], "source": "perception", "x": 0, "y": 25, "w": 300, "h": 25},
        {"index": 2, "role": "ocr_text", "name": "hi", "actions": [], "source": "perception", "x": 0, "y": 50, "w": 37.5, "h": 25}])"));

    // Without recognition the tree is the window line alone.
    EXPECT_EQ(getAppState({{"noScreenshot", true}})["snapshot"]["treeText"], terminalTree);
}

TEST_F(WindowOnlyAppTest, WhenNothingTellsTheApplicationHasNoAccessibilityItStaysAPermissionProblem)
{
    struct Case {
        const char* name;
        std::function<void()> setUp;
    };
    const std::vector<Case> cases = {
        {"the registry does not answer", [&] { accessibility_.setTrusted(false); }},
        {"registered, but without a window yet", [&] { accessibility_.addApplication(terminalPid, "Terminal", {}); }},
    };
    for (const auto& test : cases) {
        test.setUp();
        const auto before = clock_.elapsed();
        EXPECT_EQ(errorOf([&] {
            getAppState({{"noScreenshot", true}});
        }),
            "permission_denied: app 'Terminal' has visible windows but no accessibility window (AX reads stayed blocked for 1500ms "
            "after retries). macOS Accessibility may need Orvane Computer Use toggled off and on again in System Settings.")
            << test.name;
        EXPECT_EQ(clock_.elapsed() - before, 1500ms) << test.name;
        accessibility_.setTrusted(true);
    }
}

TEST_F(WindowOnlyAppTest, AWindowThatIsNotOnScreenIsDiagnosedAndRecoveredThroughTheWindowServer)
{
    windows_.update(terminalWindow, [](ScriptedWindow& window) { window.entry.isOnScreen = false; });
    windows_.setKeyboardFocus(KeyboardFocusWindow{notesWindow, std::nullopt});
    EXPECT_EQ(errorOf([&] {
        getAppState({{"noScreenshot", true}});
    }),
        "window_not_found: app 'Terminal' has no window on the current Space or Stage Manager stage; retry with --restore-window "
        "(activate) to bring it forward, or click its window once.");
    windows_.setScreenLocked(true);
    EXPECT_EQ(errorOf([&] {
        getAppState({{"noScreenshot", true}});
    }),
        "screen_locked: macOS screen is currently locked. Please unlock the screen to allow accessibility control of 'Terminal'.");
    windows_.setScreenLocked(false);

    // Recovery is over once the window is shown and has the keyboard focus.
    windows_.onActivation([&](std::int32_t) {
        windows_.update(terminalWindow, [](ScriptedWindow& window) { window.entry.isOnScreen = true; });
        windows_.setKeyboardFocus(KeyboardFocusWindow{terminalWindow, std::nullopt});
    });
    const auto before = clock_.elapsed();
    EXPECT_EQ(getAppState({{"noScreenshot", true}, {"restoreWindow", true}})["snapshot"]["treeText"], terminalTree);
    EXPECT_EQ(windows_.activationLog(), (std::vector<std::string>{"unhide:500", "activate:500"}));
    // Ready after the first activation, then the short settle for drawing.
    EXPECT_EQ(clock_.elapsed() - before, 50ms);

    windows_.remove(terminalWindow);
    EXPECT_EQ(errorOf([&] { getAppState({{"noScreenshot", true}}); }), "window_not_found: app 'Terminal' has no on-screen window");
}

TEST_F(WindowOnlyAppTest, KeyboardInputReachesTheFocusedWindowInTheForegroundAndStaysUnverifiable)
{
    struct Case {
        const char* method;
        JSONParams params;
        std::vector<std::string> trace;
    };
    const std::vector<Case> cases = {
        {"typeText", {{"text", "ls"}}, {"down:l", "up:l", "down:s", "up:s"}},
        {"pressKey", {{"key", "return"}}, {"down:36", "up:36"}},
        {"hotkey", {{"key", "ctrl+c"}}, {"down:59", "down:8", "up:8", "up:59"}},
    };
    for (const auto& test : cases) {
        events_.clearPosted();
        // Automatic delivery goes to the foreground: nothing is posted to the process.
        const auto answer = act(test.method, test.params);
        EXPECT_EQ(postedTrace(), test.trace) << test.method;
        // What the delivery was and that nothing read its effect back.
        const auto& action = answer["action"];
        EXPECT_EQ((json{{"path", action["deliveryPath"]}, {"effect", action["effect"]}, {"actionName", action["actionName"]},
                      {"reason", action["effectDetail"]["reason"]}, {"treeChanged", action["effectDetail"]["treeChanged"]},
                      {"verification", action["verification"]["state"]}, {"window", action["targetWindowId"]}}),
            (json{{"path", "synthetic"}, {"effect", "unverifiable"}, {"actionName", test.method}, {"reason", "synthetic_input"},
                {"treeChanged", false}, {"verification", "unverified"}, {"window", terminalWindow}}))
            << test.method << ": " << action.dump();
        EXPECT_EQ(answer["snapshot"]["treeText"], terminalTree) << test.method;
    }
    EXPECT_TRUE(windows_.activationLog().empty());
}

TEST_F(WindowOnlyAppTest, ForegroundInputFirstBringsTheWindowToTheKeyboardFocus)
{
    // Activating the terminal's window gives it the keyboard focus.
    windows_.setKeyboardFocus(KeyboardFocusWindow{notesWindow, std::nullopt});
    EXPECT_EQ(act("typeText", {{"text", "ls"}, {"delivery", "foreground"}})["effect"], "unverifiable");
    EXPECT_EQ(windows_.activationLog(), (std::vector<std::string>{"unhide:500", "activate:500:31"}));
    EXPECT_EQ(postedTrace(), (std::vector<std::string>{"down:l", "up:l", "down:s", "up:s"}));

    // Another window takes the focus back every time: nothing is typed.
    events_.clearPosted();
    windows_.setKeyboardFocus(KeyboardFocusWindow{notesWindow, std::nullopt});
    windows_.onActivation([&](std::int32_t) { windows_.setKeyboardFocus(KeyboardFocusWindow{notesWindow, std::nullopt}); });
    EXPECT_EQ(errorOf([&] {
        act("typeText", {{"text", "ls"}, {"delivery", "foreground"}, {"restoreWindow", true}});
    }),
        "window_not_focused: keyboard input requires the target Terminal window to be focused; --restore-window was requested but the "
        "target is still not focused; bring it forward manually or check Accessibility permissions");
    EXPECT_TRUE(events_.posted().empty());
}

TEST_F(WindowOnlyAppTest, PointerInputGoesToTheForegroundBehindTheWindowServersFence)
{
    getAppState({{"includePerception", true}, {"snapshotId", "s0000000a"}});
    // The region's centre: window (200, 100) + (150, 37.5).
    const JSONParams region{{"targetSource", "perception"}, {"elementToken", "s0000000a:1"}, {"snapshotId", "s0000000a"},
        {"targetBounds", JSONValue::Object{{"x", 0}, {"y", 25}, {"w", 300}, {"h", 25}}}};
    auto answer = act("click", region);
    EXPECT_EQ(postedTrace(), (std::vector<std::string>{"mouse 5@350,137", "mouse 1@350,137", "mouse 2@350,137"}));
    // The recognised text the client saw is no evidence of an effect.
    EXPECT_EQ(answer["effect"], "unverifiable");
    EXPECT_EQ(answer["effectDetail"], json::parse(R"({"treeChanged": false, "reason": "synthetic_input"})"));
    EXPECT_EQ(answer["action"]["deliveryPath"], "synthetic");

    // A scroll passes the same checks.
    events_.clearPosted();
    EXPECT_EQ(act("scroll", {{"x", 10}, {"y", 10}, {"direction", "down"}})["effectDetail"]["reason"], "synthetic_scroll");
    EXPECT_EQ(postedTrace(), (std::vector<std::string>{"scroll@210,110"}));

    // Another window in front at the point takes the click: nothing is pressed.
    events_.clearPosted();
    windows_.raiseWindow(notesWindow);
    EXPECT_EQ(errorOf([&] {
        act("click", {{"x", 150}, {"y", 100}});
    }),
        "window_not_focused: coordinate click aborted because target pid 500 window 31 is no longer the focused topmost recipient "
        "(current: pid 412 window 7); bring the target window forward, run get-app-state again, and retry");
    EXPECT_EQ(postedTrace(), (std::vector<std::string>{"mouse 5@350,200"}));

    // A change the window server shows (its title) is read back.
    events_.setReaction([&](const PostedEvent& posted) {
        if (posted.event.mouseType == MouseEventType::leftMouseUp)
            windows_.update(terminalWindow, [](ScriptedWindow& window) { window.entry.title = "Shell (done)"; });
    });
    getAppState({{"noScreenshot", true}});
    EXPECT_EQ(act("click", {{"x", 10}, {"y", 10}})["effect"], "confirmed");
}

TEST_F(WindowOnlyAppTest, BackgroundDeliveryIsRefusedWithTheForegroundRecommended)
{
    const std::vector<std::pair<std::string, JSONParams>> cases = {
        {"click", {{"x", 10}, {"y", 10}}},
        {"typeText", {{"text", "ls"}}},
        {"pressKey", {{"key", "return"}}},
        {"hotkey", {{"key", "ctrl+c"}}},
        {"scroll", {{"x", 10}, {"y", 10}, {"direction", "down"}}},
        {"drag", {{"fromX", 10}, {"fromY", 10}, {"toX", 50}, {"toY", 50}}},
    };
    for (auto [method, params] : cases) {
        params.emplace("delivery", "background");
        const auto answer = act(method, params);
        EXPECT_EQ(answer["action"], json::parse(backgroundRefusal)) << method;
    }
    EXPECT_TRUE(events_.posted().empty());
    EXPECT_TRUE(windows_.activationLog().empty());

    // Accessibility actions have no element to act on: their existing errors answer.
    EXPECT_EQ(errorOf([&] {
        act("setValue", {{"elementIndex", 0}, {"value", "x"}});
    }),
        "value_not_settable: element 0 has no accessibility handle");
    EXPECT_EQ(errorOf([&] {
        act("performSecondaryAction", {{"elementIndex", 0}, {"action", "AXRaise"}});
    }),
        "action_not_supported: element 0 has no accessibility handle");
}

} // namespace
} // namespace orvane
