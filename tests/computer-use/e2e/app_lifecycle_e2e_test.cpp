// Launching, activating and ending real applications through the built client and provider on
// a private headless desktop: mousepad launched by desktop id in the background leaves the
// focus where it was, opened by name it takes the focus; bring-to-front and restore-window
// bring it back; kill-app ends it politely, and a window that ignores both
// the close request and SIGTERM ends only when forced. A harmless name that leads to a
// "password manager" (a link to it, a desktop entry whose Exec runs it) starts nothing, and a
// file that is no program fails at once.
//
// Applications the provider launches run in sessions of their own; this test process is their
// subreaper, so each test reaps what it launched and kills by pid whatever is left.

#include "support/child_process.hpp"
#include "support/desktop_suite.hpp"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/wait.h>
#include <thread>

namespace orvane {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::ChildProcess;
using testing::CommandResult;

using testing::E2EBounds::processEndBound;
using testing::E2EBounds::windowBound;
// The client's launch verbs wait for the application's window themselves.
constexpr auto commandBound = 40000ms;
// The window manager gives a new window the focus.
constexpr auto focusBound = testing::E2EBounds::effectBound;
const std::string editorId = "org.xfce.mousepad";

// The applications a test launched through the provider, killed and reaped when it ends.
class LaunchedProcesses {
public:
    ~LaunchedProcesses()
    {
        for (pid_t pid : pids_) {
            if (pid > 0 && kill(pid, SIGKILL) == 0)
                (void)reaped(pid, processEndBound);
        }
    }
    void add(pid_t pid) { pids_.push_back(pid); }
    // Whether the process ended (and, being our child, was reaped) within the bound.
    static bool reaped(pid_t pid, std::chrono::milliseconds bound)
    {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        do {
            if (waitpid(pid, nullptr, WNOHANG) == pid || kill(pid, 0) != 0)
                return true;
            std::this_thread::sleep_for(50ms);
        } while (std::chrono::steady_clock::now() < deadline);
        return false;
    }

private:
    std::vector<pid_t> pids_;
};

class AppLifecycleE2ETest : public testing::DesktopSuite<AppLifecycleE2ETest> {
protected:
    static void SetUpTestSuite()
    {
        // The provider's launches leave their parent at once; they come to us to be reaped.
        adoptOrphans();
        startDesktop();
    }
    void SetUp() override
    {
        DesktopSuite::SetUp();
        if (HasFatalFailure())
            return;
        // A dialog in front, owning the focus before each test.
        std::string error;
        front_ = desktop_->launchApplication({"zenity", "--info", "--title=Front Dialog", "--text=in front"}, "Front Dialog", windowBound,
            error);
        ASSERT_TRUE(front_) << error;
        ASSERT_TRUE(waitForFrontmost(front_->pid())) << "the dialog never took the focus";
    }

    static CommandResult client(std::vector<std::string> arguments) { return testing::runClient(*desktop_, arguments, commandBound); }
    // The JSON answer of a verb run with --json; null (and a failure) when it did not answer.
    static json answerOf(std::vector<std::string> arguments, int expectedExit = 0)
    {
        arguments.push_back("--json");
        const auto result = client(arguments);
        EXPECT_EQ(result.exitCode, expectedExit) << arguments[0] << ": " << result.errorOutput;
        auto answer = json::parse(result.output, nullptr, false);
        EXPECT_TRUE(answer.is_object()) << result.output << result.errorOutput;
        return answer.is_object() ? answer : json(nullptr);
    }
    static std::optional<std::int64_t> frontmostPid()
    {
        const auto result = client({"desktop-state"});
        const auto state = json::parse(result.output, nullptr, false);
        if (!state.is_object() || !state["frontmostApp"].is_object())
            return std::nullopt;
        return state["frontmostApp"]["pid"].get<std::int64_t>();
    }
    static bool waitForFrontmost(std::int64_t pid)
    {
        const auto deadline = std::chrono::steady_clock::now() + focusBound;
        do {
            if (frontmostPid() == pid)
                return true;
            std::this_thread::sleep_for(200ms);
        } while (std::chrono::steady_clock::now() < deadline);
        return false;
    }

    std::unique_ptr<ChildProcess> front_;
    LaunchedProcesses launched_;
};

TEST_F(AppLifecycleE2ETest, ABackgroundLaunchByDesktopIdLeavesTheFocusAndKillAppEndsIt)
{
    const auto answer = answerOf({"launch-app", "--app", editorId});
    ASSERT_TRUE(answer.is_object());
    const auto pid = answer["pid"].get<pid_t>();
    launched_.add(pid);
    EXPECT_GT(pid, 0);
    EXPECT_EQ(answer["app"], "Mousepad");
    EXPECT_EQ(answer["bundleId"], editorId);
    EXPECT_EQ(answer["background"], true);
    EXPECT_EQ(answer["active"], false);
    EXPECT_EQ(answer["focused"], false);
    EXPECT_EQ(answer["deliveryPath"], "background_native");
    EXPECT_EQ(answer["effect"], "confirmed");

    // The editor's window is up, and the dialog kept the focus.
    const auto windows = answerOf({"list-windows", "--app", editorId});
    ASSERT_TRUE(windows.is_object());
    EXPECT_FALSE(windows["windows"].empty()) << windows.dump();
    std::this_thread::sleep_for(1000ms);
    EXPECT_EQ(frontmostPid(), front_->pid());

    const auto killed = answerOf({"kill-app", "--app", editorId});
    ASSERT_TRUE(killed.is_object());
    EXPECT_EQ(killed["ok"], true);
    EXPECT_EQ(killed["terminated"], true);
    EXPECT_EQ(killed["forced"], false);
    EXPECT_EQ(killed["effect"], "confirmed");
    EXPECT_TRUE(LaunchedProcesses::reaped(pid, processEndBound));
}

TEST_F(AppLifecycleE2ETest, OpenAppByNameTakesTheFocusAndTheWindowMethodsBringItBack)
{
    const auto answer = answerOf({"open-app", "--app", "mousepad"});
    ASSERT_TRUE(answer.is_object());
    const auto pid = answer["pid"].get<pid_t>();
    launched_.add(pid);
    EXPECT_EQ(answer["app"], "Mousepad");
    EXPECT_EQ(answer["background"], false);
    EXPECT_EQ(answer["active"], true);
    EXPECT_EQ(answer["focused"], true);
    EXPECT_EQ(answer["deliveryPath"], "synthetic");
    EXPECT_EQ(frontmostPid(), pid);

    // The dialog in front again, then the editor brought back by each window method.
    const auto dialog = answerOf({"bring-to-front", "--app", "pid:" + std::to_string(front_->pid())});
    ASSERT_TRUE(dialog.is_object());
    EXPECT_EQ(dialog["focused"], true);
    EXPECT_EQ(dialog["effect"], "confirmed");
    const auto editor = answerOf({"bring-to-front", "--app", "Mousepad"});
    ASSERT_TRUE(editor.is_object());
    EXPECT_EQ(editor["pid"], pid);
    EXPECT_EQ(editor["focused"], true);
    EXPECT_EQ(editor["effectDetail"]["actualPreview"], "true");

    answerOf({"bring-to-front", "--app", "pid:" + std::to_string(front_->pid())});
    auto result = client({"restore-window", "--app", "mousepad"});
    EXPECT_EQ(result.exitCode, 0) << result.errorOutput;
    EXPECT_TRUE(waitForFrontmost(pid));

    result = client({"raise-window", "--app", "mousepad", "--title", "No Such Window"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.errorOutput.find("window_not_found: Mousepad has no window titled \"no such window\""), std::string::npos)
        << result.errorOutput;

    const auto killed = answerOf({"kill-app", "--app", "pid:" + std::to_string(pid)});
    ASSERT_TRUE(killed.is_object());
    EXPECT_EQ(killed["terminated"], true);
    EXPECT_TRUE(LaunchedProcesses::reaped(pid, processEndBound));
}

TEST_F(AppLifecycleE2ETest, AWindowThatIgnoresTheQuitEndsOnlyWhenForced)
{
    std::string error;
    auto stubborn = desktop_->launchApplication({ORVANE_STUBBORN_WINDOW_PATH, "Stubborn Window"}, "Stubborn Window", windowBound, error);
    ASSERT_TRUE(stubborn) << error;
    const auto app = "pid:" + std::to_string(stubborn->pid());

    const auto refused = answerOf({"kill-app", "--app", app}, 1);
    ASSERT_TRUE(refused.is_object());
    EXPECT_EQ(refused["ok"], false);
    EXPECT_EQ(refused["terminated"], false);
    EXPECT_EQ(refused["forced"], false);
    EXPECT_EQ(refused["effect"], "unverifiable");
    EXPECT_EQ(refused["effectDetail"]["reason"], "app_did_not_terminate_within_timeout");
    EXPECT_FALSE(stubborn->hasExited());

    const auto forced = answerOf({"kill-app", "--app", app, "--force"});
    ASSERT_TRUE(forced.is_object());
    EXPECT_EQ(forced["ok"], true);
    EXPECT_EQ(forced["forced"], true);
    EXPECT_EQ(forced["effect"], "confirmed");
    const auto status = stubborn->wait(processEndBound);
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL);
}

TEST_F(AppLifecycleE2ETest, RefusalsAndUnknownApplicationsAreErrors)
{
    struct Case {
        std::vector<std::string> arguments;
        std::string error;
    };
    const std::vector<Case> cases = {
        {{"launch-app", "--app", "keepassxc"}, "app_blocked: app 'keepassxc' is blocked for safety"},
        {{"open-app", "--app", "no-such-application-here"},
            "app_not_found: could not resolve installed application 'no-such-application-here'"},
        {{"launch-app", "--app", "mousepad", "--url", "file:///etc/passwd"}, "invalid_argument: only http and https URLs are allowed"},
    };
    for (const auto& test : cases) {
        const auto result = client(test.arguments);
        EXPECT_EQ(result.exitCode, 1) << test.arguments[0];
        EXPECT_NE(result.errorOutput.find(test.error), std::string::npos) << result.errorOutput;
    }
    // A usage error names the verb's own usage.
    const auto usage = client({"kill-app"});
    EXPECT_EQ(usage.exitCode, 2);
    EXPECT_NE(usage.errorOutput.find("usage: computer-use kill-app --app NAME"), std::string::npos) << usage.errorOutput;
}

// A "password manager" that is a script leaving a mark when it runs, reached through names the
// blocklist does not know: a link to it, a desktop entry whose Exec names the link by its path,
// and one whose Exec names a second link found on the search path. None of them may run it. A
// control entry whose Exec runs a harmless copy shows that such a launch does leave the mark.
TEST_F(AppLifecycleE2ETest, NamesThatLeadToAPasswordManagerStartNothing)
{
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(desktop_->folder()) / "fake-vault";
    const fs::path entries = fs::path(desktop_->variable("XDG_DATA_HOME")) / "applications";
    fs::create_directories(folder);
    fs::create_directories(entries);
    const auto writeExecutable = [](const fs::path& path, const std::string& text) {
        std::ofstream(path) << text;
        fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
    };
    const fs::path marker = folder / "vault-ran";
    const fs::path controlMarker = folder / "control-ran";
    writeExecutable(folder / "keepassxc", "#!/bin/sh\ntouch '" + marker.string() + "'\n");
    fs::create_symlink(folder / "keepassxc", folder / "notes");
    fs::create_symlink(folder / "keepassxc", folder / "jot");
    writeExecutable(folder / "control",
        "#!/bin/sh\ntouch '" + controlMarker.string() + "'\nexec zenity --info --title='Jotter Control' --text=control\n");
    const auto writeEntry = [&](const std::string& id, const std::string& name, const std::string& exec) {
        std::ofstream(entries / (id + ".desktop")) << "[Desktop Entry]\nType=Application\nName=" << name << "\nExec=" << exec << "\n";
    };
    writeEntry("com.example.notes", "Notes", (folder / "notes").string() + " %U");
    writeEntry("com.example.jotter", "Jotter", "env LANG=C jot %F");
    writeEntry("com.example.control", "Jotter Control", (folder / "control").string());
    struct Cleanup {
        fs::path folder, entries;
        ~Cleanup()
        {
            for (const char* id : {"com.example.notes", "com.example.jotter", "com.example.control"})
                fs::remove(entries / (std::string(id) + ".desktop"));
            fs::remove_all(folder);
        }
    } cleanup{folder, entries};

    // The search path of the provider holds the folder, so "jot" is found there.
    const auto run = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(),
            {"env", "PATH=" + folder.string() + ":" + desktop_->variable("PATH"), testing::builtClientPath(), "--provider",
                testing::builtProviderPath()});
        return desktop_->run(arguments, commandBound);
    };
    struct Case {
        std::vector<std::string> arguments;
        std::string error;
    };
    const std::vector<Case> cases = {
        {{"launch-app", "--app", (folder / "notes").string()}, "app_blocked: app '" + (folder / "notes").string() + "' is blocked for safety"},
        {{"open-app", "--app", "Notes"}, "app_blocked: app 'Notes' is blocked for safety"},
        {{"launch-app", "--app", "com.example.jotter"}, "app_blocked: app 'com.example.jotter' is blocked for safety"},
        {{"open-app", "--app", "jot"}, "app_blocked: app 'jot' is blocked for safety"},
        {{"launch-app", "--app", "/etc/passwd"},
            "launch_failed: failed to launch app '/etc/passwd': /etc/passwd is not an executable program"},
    };
    for (const auto& test : cases) {
        const auto result = run(test.arguments);
        EXPECT_EQ(result.exitCode, 1) << test.arguments[2];
        EXPECT_NE(result.errorOutput.find(test.error), std::string::npos) << result.errorOutput;
    }

    const auto control = run({"open-app", "--app", "Jotter Control", "--json"});
    EXPECT_EQ(control.exitCode, 0) << control.errorOutput;
    const auto answer = json::parse(control.output, nullptr, false);
    if (answer.is_object() && answer["pid"].is_number_integer())
        launched_.add(answer["pid"].get<pid_t>());
    EXPECT_TRUE(fs::exists(controlMarker)) << control.output;
    // The blocked launches were refused before anything started; a script that had been started
    // would have left its mark long before the control's window showed.
    EXPECT_FALSE(fs::exists(marker));
}

} // namespace
} // namespace orvane
