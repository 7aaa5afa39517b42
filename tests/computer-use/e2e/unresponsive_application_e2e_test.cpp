// The built provider against a real application that stops answering: mousepad, stopped with
// SIGSTOP by the test that started it and continued with SIGCONT before the test ends. An
// observation of it is answered "app_not_responding" after one call's bound instead of after
// every call's; the handshake and the application list on a second connection are answered
// while that observation runs; an owner that hangs up meanwhile ends the provider promptly; and
// once continued, the application is observed as before.

#include "support/child_process.hpp"
#include "support/desktop_suite.hpp"
#include "support/line_socket_client.hpp"
#include "support/process_state.hpp"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <thread>

namespace orvane {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using nlohmann::literals::operator""_json_pointer;

using testing::E2EBounds::processEndBound;

// An answer that must not wait for the stopped application.
constexpr auto socketBound = 10000ms;
// Far below the ~47 s a stopped application used to cost (a bound per call, in series), far above
// the one call's bound it costs now: a slow machine passes, the old behaviour does not.
constexpr auto stoppedAnswerBound = 10000ms;

// Stops a process the test started for as long as it lives; continues it however the test ends.
class StoppedProcess {
public:
    static constexpr auto stopBound = 5000ms;

    // Returns once /proc shows the process stopped (the signal is delivered asynchronously), or
    // after the bound.
    explicit StoppedProcess(pid_t pid) : pid_(pid)
    {
        kill(pid_, SIGSTOP);
        (void)testing::eventually(
            stopBound, [this] { return isStopped(); }, 10ms);
    }
    ~StoppedProcess() { kill(pid_, SIGCONT); }
    StoppedProcess(const StoppedProcess&) = delete;
    StoppedProcess& operator=(const StoppedProcess&) = delete;

    // Whether /proc shows the process stopped.
    bool isStopped() const
    {
        auto fields = testing::runningProcessFields(pid_);
        std::string state;
        return fields && (*fields >> state) && state == "T";
    }

private:
    pid_t pid_;
};

json parsed(const std::optional<std::string>& line)
{
    return line ? json::parse(*line, nullptr, false) : json();
}

class UnresponsiveApplicationE2ETest : public testing::DesktopSuite<UnresponsiveApplicationE2ETest> {
protected:
    static void SetUpTestSuite()
    {
        if (!startDesktop())
            return;
        const auto editor = testing::ApplicationCatalogue::mousepad();
        if (!launchApplications({editor}))
            return;
        editorPid_ = pidOf(editor.windowTitle);
        // Its window shows before its tree is registered: wait (bounded) until it is observed.
        waitUntilReady("mousepad's text area", editor.treeBound, [](std::string& lastSeen) {
            const auto result = testing::runClient(*desktop_, {"get-app-state", "--app", editorQuery(), "--no-screenshot"});
            lastSeen = result.output + result.errorOutput;
            return result.exitCode == 0 && result.output.find("text entry area") != std::string::npos;
        });
    }

    void TearDown() override { testProvider_.reset(); }

    static std::string editorQuery() { return "pid:" + std::to_string(editorPid_); }

    // A provider in agent mode on the suite's desktop, as a host starts it, and its owner
    // connection; false when it did not come up.
    bool startProvider()
    {
        std::string error;
        testProvider_ = testing::ProviderDriver::start(*desktop_, error);
        EXPECT_TRUE(testProvider_) << error;
        return testProvider_ != nullptr;
    }
    std::string request(const std::string& method, const json& params = json::object())
    {
        return testProvider_->requestLine(method, params);
    }

    static inline pid_t editorPid_ = 0;
    // Each test's own provider.
    std::unique_ptr<testing::ProviderDriver> testProvider_;
};

TEST_F(UnresponsiveApplicationE2ETest, AStoppedApplicationIsAnsweredAtOnceWhileTheProviderServesOthersAndWhenContinuedIsObservedAgain)
{
    ASSERT_TRUE(startProvider());
    auto* owner = &testProvider_->owner();
    auto other = testProvider_->connect();
    ASSERT_TRUE(other) << "a second connection's handshake was not answered";
    const json observation = {{"app", editorQuery()}, {"noScreenshot", true}};
    {
        StoppedProcess stopped(editorPid_);
        ASSERT_TRUE(stopped.isStopped());
        owner->send(request("getAppState", observation));
        // While the observation waits for the stopped application, another connection is served.
        other->send(request("handshake"));
        const auto handshake = parsed(other->readLine(socketBound));
        ASSERT_TRUE(handshake.is_object()) << "the handshake was not answered while the observation waited";
        EXPECT_EQ(handshake["result"]["protocolVersion"], 2) << handshake.dump();
        EXPECT_FALSE(owner->readLine(0ms)) << "the handshake waited for the observation";
        other->send(request("listApps"));
        const auto listed = parsed(other->readLine(socketBound));
        ASSERT_TRUE(listed.is_object()) << "the application list was not answered while the observation waited";
        const auto& apps = listed["result"]["apps"];
        EXPECT_TRUE(std::any_of(apps.begin(), apps.end(), [](const json& app) { return app["pid"] == editorPid_; })) << apps.dump();

        const auto answer = parsed(owner->readLine(stoppedAnswerBound));
        ASSERT_TRUE(answer.is_object()) << "no answer within the bound";
        EXPECT_EQ(answer["error"]["code"], "app_not_responding") << answer.dump();
        EXPECT_NE(answer["error"]["message"].get<std::string>().find("kill -CONT " + std::to_string(editorPid_)), std::string::npos)
            << answer.dump();
        // Asked again while it is still stopped, it is not waited for a second time.
        owner->send(request("getAppState", observation));
        EXPECT_EQ(parsed(owner->readLine(stoppedAnswerBound)).value("/error/code"_json_pointer, ""), "app_not_responding");
        EXPECT_TRUE(stopped.isStopped()) << "the provider continued the application itself";
    }
    // Continued, the application answers the very next observation, unharmed.
    owner->send(request("getAppState", observation));
    const auto after = parsed(owner->readLine(socketBound));
    EXPECT_NE(after.value("/result/snapshot/treeText"_json_pointer, "").find("text entry area"), std::string::npos) << after.dump();
    EXPECT_TRUE(testing::isRunning(editorPid_));
}

TEST_F(UnresponsiveApplicationE2ETest, AnOwnerHangingUpWhileAStoppedApplicationIsObservedEndsTheProviderCleanly)
{
    ASSERT_TRUE(startProvider());
    auto* owner = &testProvider_->owner();
    StoppedProcess stopped(editorPid_);
    ASSERT_TRUE(stopped.isStopped());
    owner->send(request("getAppState", {{"app", editorQuery()}, {"noScreenshot", true}}));
    testProvider_->hangUp();
    const auto status = testProvider_->waitForExit(processEndBound);
    ASSERT_TRUE(status) << "the provider outlived its owner while the application was stopped";
    EXPECT_EQ(testing::exitCodeOf(*status), 0);
    EXPECT_TRUE(std::filesystem::is_socket(testProvider_->socketPath()));
    EXPECT_TRUE(stopped.isStopped());
}

} // namespace
} // namespace orvane
