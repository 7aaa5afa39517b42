// computer-use shell against the built provider on a private headless desktop with a real
// calculator: commands piped in one per line run in one provider session; an element action
// names a button by its index in the shell's last observation and the next observation shows
// the display changed; errors in one line do not end the shell; the provider ends with it.

#include "support/child_process.hpp"
#include "support/headless_desktop.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <regex>
#include <thread>

namespace orvane {
namespace {

using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::CommandResult;
using testing::HeadlessDesktop;

constexpr auto windowBound = 20000ms;
constexpr auto accessibilityBound = 20000ms;
constexpr auto commandBound = 30000ms;
constexpr auto shellBound = 60000ms;

class ClientShellE2ETest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::string error;
        desktop_ = HeadlessDesktop::start({}, error).release();
        if (!desktop_) {
            failure_ = "cannot start the headless desktop: " + error;
            return;
        }
        auto process = desktop_->launchApplication({"gnome-calculator"}, "Calculator", windowBound, error);
        if (!process) {
            failure_ = error;
            return;
        }
        calculator_ = process.release();
        // The window shows before the application has registered its accessibility tree.
        const auto deadline = std::chrono::steady_clock::now() + accessibilityBound;
        std::string last;
        do {
            const auto result = desktop_->run(
                {ORVANE_CLIENT_PATH, "--provider", ORVANE_PROVIDER_PATH, "get-app-state", "--app", "gnome-calculator", "--no-screenshot"},
                commandBound);
            if (result.exitCode == 0 && result.output.find(" button 7 7\n") != std::string::npos)
                return;
            last = result.output + result.errorOutput;
            std::this_thread::sleep_for(250ms);
        } while (std::chrono::steady_clock::now() < deadline);
        failure_ = "the calculator's keypad never showed in an observation:\n" + last;
    }
    static void TearDownTestSuite()
    {
        delete calculator_;
        calculator_ = nullptr;
        delete desktop_;
        desktop_ = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(failure_.empty()) << failure_; }

    static CommandResult shell(const std::string& input)
    {
        return testing::runCommand(
            {ORVANE_CLIENT_PATH, "--provider", ORVANE_PROVIDER_PATH, "shell"}, desktop_->environment(), shellBound, input);
    }

    // The providers running on this test's desktop: found by their program and display.
    static std::vector<pid_t> providersOnThisDesktop()
    {
        std::vector<pid_t> found;
        std::error_code error;
        const auto provider = std::filesystem::canonical(ORVANE_PROVIDER_PATH, error);
        const std::string display = "DISPLAY=" + desktop_->display();
        for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
            const auto name = entry.path().filename().string();
            if (name.find_first_not_of("0123456789") != std::string::npos)
                continue;
            std::error_code ignored;
            if (std::filesystem::read_symlink(entry.path() / "exe", ignored) != provider)
                continue;
            std::ifstream file(entry.path() / "environ", std::ios::binary);
            const std::string environment{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
            if (environment.find(display + '\0') != std::string::npos)
                found.push_back(static_cast<pid_t>(std::stol(name)));
        }
        return found;
    }

    static inline HeadlessDesktop* desktop_ = nullptr;
    static inline ChildProcess* calculator_ = nullptr;
    static inline std::string failure_;
};

TEST_F(ClientShellE2ETest, ClicksAButtonOfItsLastObservationAndTheNextObservationShowsIt)
{
    // The button's index in the calculator's tree, which every observation numbers alike.
    const auto observed = desktop_->run(
        {ORVANE_CLIENT_PATH, "--provider", ORVANE_PROVIDER_PATH, "get-app-state", "--app", "gnome-calculator", "--no-screenshot"},
        commandBound);
    std::smatch button;
    ASSERT_TRUE(std::regex_search(observed.output, button, std::regex("\n\t*([0-9]+) button 7 7\n"))) << observed.output;
    const std::string seven = button[1];

    const auto result = shell("# the display before, the click, and the display after\n"
                              "get-app-state --app gnome-calculator --no-screenshot\n"
                              "click --app gnome-calculator --element " + seven + "\n"
                              "get-app-state --app \"gnome-calculator\" --no-screenshot\n"
                              "exit\n"
                              "click --app gnome-calculator --element " + seven + "\n");
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 0) << result.errorOutput;
    EXPECT_EQ(result.errorOutput, "");

    // Three trees: the observation, the click's answer and the observation after it.
    const std::regex display("text entry area \\(settable\\) GtkSourceView ?([^,\n]*)");
    std::vector<std::string> displays;
    for (auto match = std::sregex_iterator(result.output.begin(), result.output.end(), display); match != std::sregex_iterator(); ++match)
        displays.push_back((*match)[1]);
    ASSERT_EQ(displays.size(), 3u) << result.output;
    EXPECT_EQ(displays[1], displays[0] + "7") << result.output;
    EXPECT_EQ(displays[2], displays[0] + "7") << result.output;
    EXPECT_NE(result.output.find("delivered via accessibility, effect confirmed\n"), std::string::npos) << result.output;
    // Nothing after exit runs.
    EXPECT_EQ(result.output.find("delivered via", result.output.find("delivered via") + 1), std::string::npos) << result.output;

    EXPECT_TRUE(providersOnThisDesktop().empty()) << "the shell's provider outlived it";
}

TEST_F(ClientShellE2ETest, ErrorsInOneLineLeaveTheSessionOpenAndSetTheExitStatus)
{
    const auto result = shell("bogus\n"
                              "type-text --app gnome-calculator --text 'not closed\n"
                              "click --x 1 --y 1\n"
                              "get-app-state --app no-such-app\n"
                              "list-windows --app gnome-calculator\n");
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 1);
    for (const auto* message : {"unknown verb 'bogus'", "a single quote is not closed", "click needs --app",
             "app_not_found: app 'no-such-app' not found"})
        EXPECT_NE(result.errorOutput.find(message), std::string::npos) << message << " missing from\n" << result.errorOutput;
    // The session outlived the errors: the last line still ran.
    EXPECT_NE(result.output.find("\"Calculator\""), std::string::npos) << result.output;
    EXPECT_TRUE(providersOnThisDesktop().empty()) << "the shell's provider outlived it";
}

} // namespace
} // namespace orvane
