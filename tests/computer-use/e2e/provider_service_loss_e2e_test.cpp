// The built provider on a private headless desktop whose services are taken away under it: the
// X server killed, the accessibility bus daemon or its registry killed. The provider keeps
// answering: the handshake and the methods that need no display as before, the others with
// errors within their bounds, and it ends cleanly (status 0) when its owner hangs up.

#include "support/child_process.hpp"
#include "support/headless_desktop.hpp"
#include "support/application_catalogue.hpp"
#include "support/provider_driver.hpp"
#include "support/process_state.hpp"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <thread>

namespace orvane {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::ChildProcess;
using testing::HeadlessDesktop;

using testing::E2EBounds::processEndBound;

bool waitUntilGone(pid_t pid, std::chrono::milliseconds bound)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (testing::isRunning(pid)) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// The desktop's running processes of one accessibility service program; of dbus-daemon, only the
// accessibility buses (the session bus runs the same program). A service may have been started
// again (by its bus, or by the session bus's activation), so there may be more than one.
std::vector<pid_t> accessibilityProcesses(const HeadlessDesktop& desktop, const std::string& program)
{
    auto found = testing::runningProcessesOf(program, "XDG_RUNTIME_DIR=" + desktop.variable("XDG_RUNTIME_DIR"));
    std::erase_if(found, [&](pid_t pid) {
        std::ifstream file("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
        const std::string commandLine{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        return program.ends_with("dbus-daemon") && commandLine.find("at-spi2/accessibility.conf") == std::string::npos;
    });
    return found;
}

// Kills the processes, which this test's desktop started, and waits until they are gone.
bool killAndWait(const std::vector<pid_t>& processes)
{
    for (const pid_t pid : processes)
        kill(pid, SIGKILL);
    return std::all_of(processes.begin(), processes.end(), [](pid_t pid) { return waitUntilGone(pid, processEndBound); });
}

class ProviderServiceLossTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        desktop_ = HeadlessDesktop::start({}, error);
        ASSERT_TRUE(desktop_) << error;
        const testing::DesktopApplication probe{{"zenity", "--info", "--title=Loss Probe", "--text=probe"}, "Loss Probe"};
        dialog_ = desktop_->launchApplication(probe.argv, probe.windowTitle, probe.windowBound, error);
        ASSERT_TRUE(dialog_) << error;
        provider_ = testing::ProviderDriver::start(*desktop_, error, {.pipeError = true});
        ASSERT_TRUE(provider_) << error;
    }

    json call(const std::string& method, const json& params = json::object()) { return provider_->envelope(method, params); }

    static std::string errorOf(const json& answer)
    {
        if (!answer.is_object() || answer["ok"] != false)
            return "no error: " + answer.dump().substr(0, 300);
        return answer["error"]["code"].get<std::string>() + ": " + answer["error"]["message"].get<std::string>();
    }

    // The owner hangs up; the provider ends by itself, cleanly. What it wrote on standard error.
    std::string expectCleanEndOnHangUp()
    {
        provider_->hangUp();
        const auto status = provider_->waitForExit(processEndBound);
        EXPECT_TRUE(status) << "the provider did not end when its owner hung up";
        if (!status)
            return {};
        const auto written = errorOutput();
        EXPECT_EQ(testing::exitCodeOf(*status), 0) << written;
        return written;
    }

    std::string errorOutput() { return provider_->errorOutput(); }

    std::unique_ptr<HeadlessDesktop> desktop_;
    std::unique_ptr<ChildProcess> dialog_;
    std::unique_ptr<testing::ProviderDriver> provider_;
};

TEST_F(ProviderServiceLossTest, AfterTheXServerIsKilledTheProviderAnswersErrorsAndEndsCleanly)
{
    const json probe = {{"app", "zenity"}};
    ASSERT_EQ(call("getAppState", probe)["ok"], true);

    ASSERT_EQ(kill(desktop_->xServerPid(), SIGKILL), 0);
    ASSERT_TRUE(waitUntilGone(desktop_->xServerPid(), processEndBound));

    // What needs the display says it is gone, every time; the rest answers as before.
    const std::string lost = "accessibility_error: the X display was lost (its X server ended); window methods are unavailable "
                             "until orvane-computer-use-macos is started again on a running display";
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(errorOf(call("getAppState", probe)), lost);
        EXPECT_EQ(errorOf(call("listWindows", probe)), lost);
        EXPECT_EQ(errorOf(call("desktopState")), lost);
        EXPECT_EQ(errorOf(call("click", {{"app", "zenity"}, {"x", 10}, {"y", 10}})), lost);
        EXPECT_EQ(errorOf(call("launchApp", {{"app", "zenity"}})), lost);
        const auto handshake = call("handshake");
        EXPECT_EQ(handshake["ok"], true) << handshake.dump();
        const auto apps = call("listApps");
        EXPECT_EQ(apps["ok"], true) << apps.dump();
    }
    EXPECT_FALSE(provider_->hasExited());
    // One line for each of its connections to the display, and nothing else.
    const auto written = expectCleanEndOnHangUp();
    std::istringstream lines(written);
    int reports = 0;
    for (std::string line; std::getline(lines, line); ++reports)
        EXPECT_EQ(line, "orvane: lost the X connection to " + desktop_->display());
    EXPECT_GE(reports, 1);
}

// Killed, the registry is started again by its bus, and the bus by its launcher, when the
// provider next asks: observations go on on the new bus (where a toolkit that does not register
// again shows a window without accessibility). With every launcher gone and the session unable to
// start another, there is no accessibility bus: the missing accessibility permission.
TEST_F(ProviderServiceLossTest, AfterTheAccessibilityBusOrRegistryIsKilledTheProviderAnswersAndEndsCleanly)
{
    const json probe = {{"app", "zenity"}, {"noScreenshot", true}};
    ASSERT_EQ(call("getAppState", probe)["ok"], true);
    const std::string registry = "/usr/libexec/at-spi2-registryd";
    const std::string bus = "/usr/bin/dbus-daemon";
    const std::string launcher = "/usr/libexec/at-spi-bus-launcher";
    for (const auto& service : {registry, bus}) {
        const auto processes = accessibilityProcesses(*desktop_, service);
        ASSERT_FALSE(processes.empty()) << service;
        ASSERT_TRUE(killAndWait(processes)) << service;
        const auto observation = call("getAppState", probe);
        EXPECT_EQ(observation["ok"], true) << service << ": " << observation.dump().substr(0, 300);
        EXPECT_EQ(call("handshake")["ok"], true);
    }

    std::filesystem::remove(desktop_->folder() + "/services/org.a11y.Bus.service");
    for (const auto& service : {launcher, bus, registry})
        ASSERT_TRUE(killAndWait(accessibilityProcesses(*desktop_, service))) << service;
    EXPECT_EQ(errorOf(call("getAppState", probe)),
        "permission_denied: Accessibility is required for Orvane Computer Use, and the session's accessibility bus (AT-SPI) does "
        "not answer. Run orvane-computer-use-macos --permission accessibility (it switches the desktop's toolkit accessibility "
        "on), or start at-spi-bus-launcher in this session, then retry.");
    EXPECT_EQ(call("handshake")["ok"], true);
    EXPECT_EQ(call("listWindows", probe)["ok"], true);
    EXPECT_EQ(call("listApps")["ok"], true);
    EXPECT_FALSE(dialog_->hasExited());
    EXPECT_EQ(expectCleanEndOnHangUp(), "");
}

} // namespace
} // namespace orvane
