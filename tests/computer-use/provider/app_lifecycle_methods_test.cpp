// "launchApp", "openApp", "bringToFront" and "killApp" on the scripted desktop: whole answers
// with their delivery outcomes, the refusals and their exact messages, the order in which an
// application name is resolved, and the bounded waits of launching and quitting.

#include "core/apps/app_lifecycle_methods.hpp"
#include "provider/provider.hpp"
#include "scripted/scripted_application_lifecycle.hpp"
#include "scripted_desktop_fixture.hpp"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using N = ScriptedNode;

constexpr std::int32_t editorPid = 700;
constexpr std::int32_t notesPid = 412;

RunningApplication editor(bool active = false)
{
    return {.pid = editorPid,
        .localizedName = "Mousepad",
        .bundleIdentifier = "org.xfce.mousepad",
        .executablePath = "/usr/bin/mousepad",
        .isActive = active};
}

class AppLifecycleMethodsTest : public testing::ScriptedDesktopTest {
protected:
    AppLifecycleMethodsTest()
    {
        lifecycle_.install(ScriptedApplicationLifecycle::desktopEntry("org.xfce.mousepad", "Mousepad"))
            .install(ScriptedApplicationLifecycle::desktopEntry("org.gnome.Calculator", "Calculator", "Rechner"));
        lifecycle_.addProgram("xterm", "/usr/bin/xterm");
        workspace_.add({.pid = notesPid, .localizedName = "Notes", .bundleIdentifier = "com.example.notes", .isActive = true});
    }

    DesktopServices lifecycleServices()
    {
        auto desktop = services();
        desktop.lifecycle = &lifecycle_;
        return desktop;
    }
    json launch(JSONParams params, bool defaultBackground = true)
    {
        return AppLifecycleMethods::launchApp(lifecycleServices(), apps_, params, defaultBackground);
    }
    json kill(JSONParams params) { return AppLifecycleMethods::killApp(lifecycleServices(), apps_, params); }
    void launchesReport(RunningApplication app)
    {
        lifecycle_.setLaunchBehaviour([app](const auto&) { return LaunchCompletion{app, std::nullopt}; });
    }
    // The editor with one window that takes the focus when activated.
    void editorWithWindow()
    {
        windows_.add(ScriptedWindowServer::window(31, editorPid, Rect{{0, 0}, {800, 600}}, "Untitled 1"));
        accessibility_.addApplication(editorPid, "Mousepad",
            {N("AXWindow").key("editor").title("Untitled 1").frame(0, 0, 800, 600).actions({"AXRaise"})});
        windows_.onActivation([this](std::int32_t pid) {
            accessibility_.setFocusedApplication(pid);
            accessibility_.setAttribute(accessibility_.applicationElement(pid), "AXFocusedWindow", accessibility_.element("editor"));
        });
    }

    ScriptedApplicationLifecycle lifecycle_{workspace_};
};

TEST_F(AppLifecycleMethodsTest, ABackgroundLaunchReportsTheAppWithoutActivatingIt)
{
    launchesReport(editor());
    const auto answer = launch({{"app", " mousepad\n"}, {"url", " https://example.com/a?b=c "}});
    EXPECT_EQ(answer, json::parse(R"({"ok":true,"app":"Mousepad","name":"Mousepad","pid":700,"bundleId":"org.xfce.mousepad",
        "active":false,"background":true,"focused":false,"deliveryPath":"background_native","effect":"confirmed",
        "effectDetail":{"property":"pid","expected":">0","actualPreview":"700","treeChanged":true}})"));
    EXPECT_EQ(lifecycle_.launches(),
        (std::vector<ScriptedApplicationLifecycle::LaunchRequest>{
            {"/usr/share/applications/org.xfce.mousepad.desktop", "https://example.com/a?b=c", LaunchActivation::background}}));
    EXPECT_TRUE(windows_.activationLog().empty());
}

TEST_F(AppLifecycleMethodsTest, TheEffectiveModeDecidesActivationWhicheverMethodAsks)
{
    struct Case {
        bool defaultBackground;
        std::optional<JSONValue> background;
        bool expectBackground;
    };
    const std::vector<Case> cases = {
        {true, std::nullopt, true},
        {true, JSONValue(false), false},
        {false, std::nullopt, false},
        {false, JSONValue(true), true},
        // Not a bool: as if absent.
        {false, JSONValue("true"), false},
        {true, JSONValue(0.0), true},
    };
    editorWithWindow();
    workspace_.add(editor());
    launchesReport(editor());
    for (const auto& test : cases) {
        const auto windowReads = windows_.listReads(WindowListOption::onScreenOnly);
        JSONParams params{{"app", "org.xfce.mousepad"}};
        if (test.background)
            params.emplace("background", *test.background);
        const auto answer = launch(params, test.defaultBackground);
        const auto label = std::to_string(test.defaultBackground) + " " + (test.background ? test.background->toJson().dump() : "absent");
        EXPECT_EQ(answer["background"], test.expectBackground) << label;
        EXPECT_EQ(answer["deliveryPath"], test.expectBackground ? "background_native" : "synthetic") << label;
        EXPECT_EQ(lifecycle_.launches().back().activation, test.expectBackground ? LaunchActivation::background : LaunchActivation::activate)
            << label;
        // Only a foreground launch brings the window forward through recovery, which looks at its windows.
        EXPECT_EQ(windows_.listReads(WindowListOption::onScreenOnly) == windowReads, test.expectBackground) << label;
    }
}

TEST_F(AppLifecycleMethodsTest, AForegroundLaunchRecoversTheWindowAndReportsTheFocus)
{
    editorWithWindow();
    // Once the window manager activated it, the editor is the active application.
    ScriptedWorkspace front;
    front.add(editor(true));
    launchesReport(editor(false));
    auto desktop = lifecycleServices();
    desktop.workspace = &front;
    const auto before = clock_.elapsed();
    const auto answer = AppLifecycleMethods::launchApp(desktop, apps_, {{"app", "Mousepad"}}, false);
    EXPECT_EQ(answer["active"], true);
    EXPECT_EQ(answer["focused"], true);
    EXPECT_EQ(answer["deliveryPath"], "synthetic");
    EXPECT_EQ(windows_.activationLog(), (std::vector<std::string>{"unhide:700", "activate:700"}));
    EXPECT_EQ(accessibility_.calls(accessibility_.element("editor"), ScriptedAccessibility::Call::performAction, "AXRaise"), 1);
    // Ready at once, then the short settle.
    EXPECT_EQ(clock_.elapsed() - before, 50ms);
}

TEST_F(AppLifecycleMethodsTest, ALaunchThatReportsNoApplicationIsUnverifiable)
{
    for (const bool background : {true, false}) {
        const auto answer = launch({{"app", "xterm"}, {"background", background}});
        EXPECT_EQ(answer,
            json::parse(R"({"ok":true,"app":"xterm","name":"xterm","pid":0,"bundleId":"","active":)"
                + std::string(background ? "false" : "true") + R"(,"background":)" + (background ? "true" : "false") + R"(,"focused":)"
                + (background ? "false" : "true") + R"(,"deliveryPath":)" + (background ? "\"background_native\"" : "\"synthetic\"")
                + R"(,"effect":"unverifiable",
            "effectDetail":{"property":"pid","expected":">0","actualPreview":"0","treeChanged":false,
                            "reason":"launched_app_pid_unavailable"}})"));
    }
    EXPECT_EQ(lifecycle_.launches().front().applicationPath, "/usr/bin/xterm");
    EXPECT_TRUE(windows_.activationLog().empty());
}

TEST_F(AppLifecycleMethodsTest, LaunchFailuresAndTimeoutsAreLaunchFailed)
{
    lifecycle_.setLaunchBehaviour([](const auto&) { return LaunchCompletion{std::nullopt, "Failed to execute child process"}; });
    EXPECT_EQ(errorOf([&] {
        launch({{"app", "Mousepad"}});
    }),
        "launch_failed: failed to launch app 'Mousepad': Failed to execute child process");

    // The completion never comes: the wait ends 15 s after the launch started.
    lifecycle_.setLaunchBehaviour([this](const auto&) -> std::optional<LaunchCompletion> {
        clock_.advance(15s);
        return std::nullopt;
    });
    EXPECT_EQ(errorOf([&] { launch({{"app", "Mousepad"}}); }), "launch_failed: timed out launching app 'Mousepad'");
    lifecycle_.setLaunchBehaviour([this](const auto&) -> std::optional<LaunchCompletion> {
        clock_.advance(14900ms);
        return LaunchCompletion{editor(), std::nullopt};
    });
    EXPECT_EQ(launch({{"app", "Mousepad"}})["pid"], editorPid);
}

TEST_F(AppLifecycleMethodsTest, RefusedNamesURLsAndApplicationsLaunchNothing)
{
    lifecycle_.install(ScriptedApplicationLifecycle::desktopEntry("com.example.safe", "KeePassXC"))
        .install(ScriptedApplicationLifecycle::desktopEntry("com.example.vault", "Vault", "Bitwarden"))
        .install(ScriptedApplicationLifecycle::desktopEntry("com.example.host", "Orvane Computer Use"))
        .install({"/opt/tools/Orvane.app", "Tools", false, std::nullopt, {}, {}});
    struct Case {
        JSONParams params;
        std::string error;
    };
    const std::vector<Case> cases = {
        {{{"app", "  "}}, "invalid_argument: invalid app name"},
        {{{"app", "-mousepad"}}, "invalid_argument: invalid app name"},
        {{{"app", ""}}, "invalid_argument: missing app"},
        {{{"app", "1Password 7"}}, "app_blocked: app '1Password 7' is blocked for safety"},
        {{{"app", " com.1Password.1password "}}, "app_blocked: app 'com.1Password.1password' is blocked for safety"},
        {{{"app", "com.mirendal.orvane.helper"}}, "app_blocked: app 'com.mirendal.orvane.helper' is blocked for safety"},
        {{{"app", "COM.MIRENDAL.ORVANE"}}, "app_blocked: app 'COM.MIRENDAL.ORVANE' is blocked for safety"},
        {{{"app", "/Applications/Orvane.app/"}}, "app_blocked: app '/Applications/Orvane.app/' is blocked for safety"},
        // Installed under another name: the entry's id or declared names give it away.
        {{{"app", "com.example.safe"}}, "app_blocked: app 'com.example.safe' is blocked for safety"},
        {{{"app", "Vault"}}, "app_blocked: app 'Vault' is blocked for safety"},
        {{{"app", "com.example.host"}}, "app_blocked: app 'com.example.host' is blocked for safety"},
        {{{"app", "tools"}}, "app_blocked: app 'tools' is blocked for safety"},
        {{{"app", "Mousepad"}, {"url", "file:///etc/passwd"}}, "invalid_argument: only http and https URLs are allowed"},
        {{{"app", "Mousepad"}, {"url", "javascript:alert(1)"}}, "invalid_argument: only http and https URLs are allowed"},
        {{{"app", "Mousepad"}, {"url", "-https://example.com"}}, "invalid_argument: only http and https URLs are allowed"},
        {{{"app", "Mousepad"}, {"url", "https://exa mple.com"}}, "invalid_argument: only http and https URLs are allowed"},
        {{{"app", "Not Installed"}}, "app_not_found: could not resolve installed application 'Not Installed'"},
    };
    for (const auto& test : cases)
        EXPECT_EQ(errorOf([&] { launch(test.params); }), test.error) << test.error;
    EXPECT_TRUE(lifecycle_.launches().empty());

    // A blank or non-string URL is no URL.
    launch({{"app", "Mousepad"}, {"url", " \n"}});
    launch({{"app", "Mousepad"}, {"url", 3.0}});
    launch({{"app", "Mousepad"}, {"url", "HTTP://example.com"}});
    const auto launches = lifecycle_.launches();
    ASSERT_EQ(launches.size(), 3u);
    EXPECT_EQ(launches[0].url, std::nullopt);
    EXPECT_EQ(launches[1].url, std::nullopt);
    EXPECT_EQ(launches[2].url, "HTTP://example.com");
}

TEST_F(AppLifecycleMethodsTest, WhatALaunchWouldRunIsJudgedNotOnlyItsName)
{
    // Harmless names that lead to a password manager or to the provider's own program.
    lifecycle_.addProgram("keepassxc", "/usr/bin/keepassxc");
    lifecycle_.addFile("/opt/Bitwarden/bitwarden", true);
    lifecycle_.addFile("/opt/orvane/orvane", true);
    lifecycle_.addSymbolicLink("/tmp/tools/notes", "/usr/bin/keepassxc");
    lifecycle_.addSymbolicLink("/usr/local/bin/jot", "/tmp/tools/notes");
    lifecycle_.addProgram("jot", "/usr/local/bin/jot");
    auto notes = ScriptedApplicationLifecycle::desktopEntry("com.example.notes", "Notes");
    notes.command = {"keepassxc", "--lock"};
    auto sticky = ScriptedApplicationLifecycle::desktopEntry("com.example.sticky", "Sticky");
    sticky.command = {"env", "ELECTRON_TRASH=gio", "/opt/Bitwarden/bitwarden"};
    auto linked = ScriptedApplicationLifecycle::desktopEntry("com.example.linked", "Linked");
    linked.command = {"jot"};
    auto helper = ScriptedApplicationLifecycle::desktopEntry("com.example.helper", "Helper");
    helper.command = {"/opt/orvane/orvane", "--agent"};
    // An entry whose own file is a link to a password manager's entry.
    lifecycle_.install(ScriptedApplicationLifecycle::desktopEntry("org.keepassxc.KeePassXC", "KeePassXC"), false)
        .install(notes)
        .install(sticky)
        .install(linked)
        .install(helper);
    lifecycle_.addSymbolicLink("/home/user/.local/share/applications/memo.desktop",
        "/usr/share/applications/org.keepassxc.KeePassXC.desktop");
    lifecycle_.install({"/home/user/.local/share/applications/memo.desktop", "Memo", true, "memo", {"Memo", "Memo"}, {"memo"}}, false);
    // Files that are no program, and an entry whose program is missing.
    lifecycle_.addFile("/etc/passwd", false);
    lifecycle_.addFile("/var/tmp", false);
    auto broken = ScriptedApplicationLifecycle::desktopEntry("com.example.broken", "Broken");
    broken.command = {"not-installed", "%U"};
    lifecycle_.install(broken);
    struct Case {
        std::string app;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"/tmp/tools/notes", "app_blocked: app '/tmp/tools/notes' is blocked for safety"},
        {"jot", "app_blocked: app 'jot' is blocked for safety"},
        {"Notes", "app_blocked: app 'Notes' is blocked for safety"},
        {"com.example.notes", "app_blocked: app 'com.example.notes' is blocked for safety"},
        {"sticky", "app_blocked: app 'sticky' is blocked for safety"},
        {"Linked", "app_blocked: app 'Linked' is blocked for safety"},
        {"Helper", "app_blocked: app 'Helper' is blocked for safety"},
        {"/home/user/.local/share/applications/memo.desktop",
            "app_blocked: app '/home/user/.local/share/applications/memo.desktop' is blocked for safety"},
        {"/etc/passwd", "launch_failed: failed to launch app '/etc/passwd': /etc/passwd is not an executable program"},
        {"/var/tmp", "launch_failed: failed to launch app '/var/tmp': /var/tmp is not an executable program"},
        {"Broken", "launch_failed: failed to launch app 'Broken': its program not-installed is not on the search path"},
    };
    for (const auto& test : cases) {
        const auto before = clock_.elapsed();
        EXPECT_EQ(errorOf([&] { launch({{"app", test.app}}); }), test.error) << test.app;
        // Refused before anything started: nothing waited.
        EXPECT_EQ(clock_.elapsed(), before) << test.app;
    }
    EXPECT_TRUE(lifecycle_.launches().empty());

    // A link or an entry that leads to an allowed program launches it.
    lifecycle_.addSymbolicLink("/usr/local/bin/edit", "/usr/bin/xterm");
    auto editorEntry = ScriptedApplicationLifecycle::desktopEntry("com.example.edit", "Edit");
    editorEntry.command = {"env", "LANG=C", "/usr/local/bin/edit"};
    lifecycle_.install(editorEntry);
    launch({{"app", "/usr/local/bin/edit"}});
    launch({{"app", "Edit"}});
    EXPECT_EQ(lifecycle_.launches().size(), 2u);
}

TEST_F(AppLifecycleMethodsTest, ApplicationNamesResolveInOrder)
{
    lifecycle_.install(ScriptedApplicationLifecycle::desktopEntry("xterm", "XTerm Entry"))
        .install({"/usr/share/applications/helper.desktop", "Helper", true, "helper", {"Helper", "Helfer"}, {}}, false)
        .install({"/home/user/.local/share/applications/Writer.desktop", "Office Writer", true, "Writer", {"Writer", std::nullopt}, {}});
    lifecycle_.addProgram("runner", "/usr/bin/runner");
    workspace_.add({.pid = 810, .localizedName = "Calc Running", .bundleIdentifier = "org.gnome.Calculator"})
        .add({.pid = 811, .localizedName = "Windowless", .executablePath = "/opt/windowless"});
    struct Case {
        std::string name;
        std::optional<std::string> path;
    };
    const std::vector<Case> cases = {
        // A registered id, with or without its suffix, before anything else.
        {"xterm", "/usr/share/applications/xterm.desktop"},
        {"helper.desktop", "/usr/share/applications/helper.desktop"},
        {"/usr/bin/runner", "/usr/bin/runner"},
        {"/usr/bin/missing", std::nullopt},
        // The file name in the folders, then the display and declared names, ignoring case.
        {"Writer", "/home/user/.local/share/applications/Writer.desktop"},
        {"office WRITER", "/home/user/.local/share/applications/Writer.desktop"},
        {"rechner", "/usr/share/applications/org.gnome.Calculator.desktop"},
        {"calculator", "/usr/share/applications/org.gnome.Calculator.desktop"},
        // Entries outside the folders are found by id only.
        {"Helfer", std::nullopt},
        {"runner", "/usr/bin/runner"},
        // A running application's own entry; one without an entry ends the search.
        {"calc running", "/usr/share/applications/org.gnome.Calculator.desktop"},
        {"Windowless", std::nullopt},
        {"nothing", std::nullopt},
    };
    for (const auto& test : cases)
        EXPECT_EQ(AppLifecycleMethods::resolveApplicationURL(lifecycle_, apps_, test.name), test.path) << test.name;
}

TEST_F(AppLifecycleMethodsTest, KillAppQuitsPolitelyAndForcesOnlyWhenAsked)
{
    workspace_.add(editor());
    const auto before = clock_.elapsed();
    EXPECT_EQ(kill({{"app", "Mousepad"}, {"force", true}}), json::parse(R"({"ok":true,"app":"Mousepad","pid":700,"terminated":true,
        "forced":false,"deliveryPath":"background_native","effect":"confirmed",
        "effectDetail":{"property":"terminated","expected":"true","actualPreview":"true","treeChanged":true}})"));
    EXPECT_EQ(clock_.elapsed(), before);
    EXPECT_EQ(lifecycle_.terminationLog(), std::vector<std::string>{"terminate:700"});
}

TEST_F(AppLifecycleMethodsTest, AnAppThatIgnoresTheQuitIsReportedOrForced)
{
    struct Case {
        bool ignoresForce;
        std::optional<JSONValue> force;
        bool ended;
        bool forced;
        std::chrono::milliseconds waited;
        std::vector<std::string> log;
    };
    const std::vector<Case> cases = {
        {false, std::nullopt, false, false, 1500ms, {"terminate:700"}},
        {false, JSONValue("yes"), false, false, 1500ms, {"terminate:700"}},
        {false, JSONValue(true), true, true, 1500ms, {"terminate:700", "forceTerminate:700"}},
        {true, JSONValue(true), false, true, 2000ms, {"terminate:700", "forceTerminate:700"}},
    };
    for (const auto& test : cases) {
        ScriptedWorkspace workspace;
        workspace.add(editor());
        ScriptedApplicationLifecycle lifecycle(workspace);
        lifecycle.ignorePoliteQuit(editorPid);
        if (test.ignoresForce)
            lifecycle.ignoreForcedQuit(editorPid);
        auto desktop = services();
        desktop.workspace = &workspace;
        desktop.lifecycle = &lifecycle;
        AppInventory apps(workspace, selfPid);
        JSONParams params{{"app", "pid:700"}};
        if (test.force)
            params.emplace("force", *test.force);
        const auto before = clock_.elapsed();
        const auto answer = AppLifecycleMethods::killApp(desktop, apps, params);
        const auto label = std::to_string(test.ignoresForce) + " " + (test.force ? test.force->toJson().dump() : "absent");
        EXPECT_EQ(answer["ok"], test.ended) << label;
        EXPECT_EQ(answer["terminated"], test.ended) << label;
        EXPECT_EQ(answer["forced"], test.forced) << label;
        EXPECT_EQ(answer["effect"], test.ended ? "confirmed" : "unverifiable") << label;
        EXPECT_EQ(answer["effectDetail"].value("reason", ""), test.ended ? "" : "app_did_not_terminate_within_timeout") << label;
        EXPECT_EQ(answer["effectDetail"]["actualPreview"], test.ended ? "true" : "false") << label;
        EXPECT_EQ(clock_.elapsed() - before, test.waited) << label;
        EXPECT_EQ(lifecycle.terminationLog(), test.log) << label;
    }
}

TEST_F(AppLifecycleMethodsTest, BlockedAndOwnAppsAreNeverRaisedOrTerminated)
{
    workspace_.add({.pid = 500, .localizedName = "1Password", .bundleIdentifier = "com.1password.1password"})
        .add({.pid = selfPid, .localizedName = "orvane-computer-use-macos"})
        .add({.pid = 501, .localizedName = "Host", .bundleIdentifier = "com.mirendal.orvane"});
    const auto desktop = lifecycleServices();
    struct Case {
        std::string query;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"pid:500", "app_blocked: app 'com.1password.1password' is blocked for safety"},
        {"1password", "app_blocked: app '1password' is blocked for safety"},
        {"pid:999",
            "app_blocked: controlling 'orvane-computer-use-macos' is blocked for safety; read-only screenshots and state "
            "inspection are allowed"},
        {"Host",
            "app_blocked: controlling 'com.mirendal.orvane' is blocked for safety; read-only screenshots and state inspection "
            "are allowed"},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(errorOf([&] { AppLifecycleMethods::killApp(desktop, apps_, {{"app", test.query}, {"force", true}}); }), test.error);
        EXPECT_EQ(errorOf([&] { AppLifecycleMethods::bringToFront(desktop, apps_, {{"app", test.query}}); }), test.error);
    }
    EXPECT_TRUE(lifecycle_.terminationLog().empty());
    EXPECT_TRUE(windows_.activationLog().empty());
}

TEST_F(AppLifecycleMethodsTest, BringToFrontReportsWhetherTheAppBecameFrontmost)
{
    editorWithWindow();
    workspace_.add(editor());
    // The workspace still names Notes as frontmost: the activation is not confirmed.
    const auto before = clock_.elapsed();
    auto answer = AppLifecycleMethods::bringToFront(lifecycleServices(), apps_, {{"app", "mousepad"}, {"windowId", 31.0}});
    EXPECT_EQ(answer, json::parse(R"({"ok":true,"app":"Mousepad","pid":700,"focused":false,"deliveryPath":"synthetic",
        "effect":"unverifiable","effectDetail":{"property":"focused","expected":"true","actualPreview":"false","treeChanged":false,
        "reason":"focus_not_confirmed"}})"));
    EXPECT_EQ(windows_.activationLog(), (std::vector<std::string>{"unhide:700", "activate:700:31"}));
    EXPECT_EQ(clock_.elapsed() - before, 50ms);

    ScriptedWorkspace front;
    front.add(editor(true));
    auto desktop = lifecycleServices();
    desktop.workspace = &front;
    answer = AppLifecycleMethods::bringToFront(desktop, apps_, {{"app", "Mousepad"}});
    EXPECT_EQ(answer["focused"], true);
    EXPECT_EQ(answer["effect"], "confirmed");
    EXPECT_EQ(answer["effectDetail"], json::parse(R"({"property":"focused","expected":"true","actualPreview":"true","treeChanged":true})"));
    EXPECT_EQ(errorOf([&] {
        AppLifecycleMethods::bringToFront(desktop, apps_, {{"app", "Mousepad"}, {"windowId", -1.0}});
    }),
        "invalid_argument: windowId is out of range");
}

TEST_F(AppLifecycleMethodsTest, OpenBundleLaunchesOnlyAnAppThatIsNotRunning)
{
    const auto desktop = lifecycleServices();
    AppLifecycleMethods::openBundle(desktop, "org.gnome.Calculator");
    AppLifecycleMethods::openBundle(desktop, "com.example.unknown");
    workspace_.add(editor());
    AppLifecycleMethods::openBundle(desktop, "org.xfce.MOUSEPAD");
    EXPECT_EQ(lifecycle_.launches(),
        (std::vector<ScriptedApplicationLifecycle::LaunchRequest>{
            {"/usr/share/applications/org.gnome.Calculator.desktop", std::nullopt, LaunchActivation::activate}}));
}

TEST_F(AppLifecycleMethodsTest, TheProviderAnswersTheLifecycleAndWindowMethods)
{
    launchesReport(editor());
    ProviderEnvironment environment{"linux"};
    environment.workspace = &workspace_;
    environment.accessibility = &accessibility_;
    environment.selfPid = selfPid;
    environment.desktop = lifecycleServices();
    Provider provider(std::move(environment));
    EXPECT_EQ(provider.handle("launchApp", {{"app", "mousepad"}})["background"], true);
    EXPECT_EQ(provider.handle("openApp", {{"app", "mousepad"}})["background"], false);
    workspace_.add(editor());
    editorWithWindow();
    EXPECT_EQ(provider.handle("bringToFront", {{"app", "mousepad"}})["app"], "Mousepad");
    EXPECT_EQ(provider.handle("raiseWindow", {{"app", "mousepad"}, {"title", "untitled"}}), json::parse(R"({"ok":true})"));
    EXPECT_EQ(provider.handle("restoreWindow", {{"app", "mousepad"}}), json::parse(R"({"ok":true})"));
    EXPECT_EQ(provider.handle("killApp", {{"app", "mousepad"}})["terminated"], true);

    // Without a lifecycle the methods that need it say so.
    ProviderEnvironment bare{"linux"};
    bare.workspace = &workspace_;
    bare.desktop = services();
    Provider withoutLifecycle(std::move(bare));
    EXPECT_EQ(errorOf([&] {
        withoutLifecycle.handle("launchApp", {{"app", "mousepad"}});
    }),
        "accessibility_error: launching and terminating applications is not available on this build");
}

// Once the window server's connection is gone for good, every method that needs the desktop
// says so, before it looks for the application (which would only seem to be gone); the others
// answer as before.
TEST_F(AppLifecycleMethodsTest, AfterTheWindowServerIsLostOnlyTheMethodsThatNeedItRefuse)
{
    workspace_.add(editor());
    editorWithWindow();
    ProviderEnvironment environment{"linux"};
    environment.workspace = &workspace_;
    environment.accessibility = &accessibility_;
    environment.selfPid = selfPid;
    environment.desktop = lifecycleServices();
    Provider provider(std::move(environment));
    ASSERT_EQ(provider.handle("listWindows", {{"app", "mousepad"}})["windows"].size(), 1u);
    windows_.setConnectionLost(true);

    const std::string lost = "accessibility_error: " + DesktopWording::system().windowServerLost;
    for (const std::string method :
        {"getAppState", "observe", "listWindows", "desktopState", "captureWindowPng", "launchApp", "openApp", "bringToFront", "killApp",
            "raiseWindow", "restoreWindow", "click", "rightClick", "typeText", "pressKey", "scroll", "drag", "setValue"}) {
        EXPECT_EQ(errorOf([&] {
            provider.handle(method, {{"app", "mousepad"}, {"windowId", 31}, {"text", "a"}, {"key", "a"}});
        }),
            lost)
            << method;
        // An application that is not running does not change the answer.
        EXPECT_EQ(errorOf([&] { provider.handle(method, {{"app", "not running"}}); }), lost) << method;
    }
    EXPECT_EQ(provider.handle("listApps", {})["apps"].size(), 2u);
    EXPECT_TRUE(provider.handle("handshake", {}).contains("protocolVersion"));
    EXPECT_TRUE(lifecycle_.launches().empty());
    EXPECT_TRUE(lifecycle_.terminationLog().empty());
}

} // namespace
} // namespace orvane
