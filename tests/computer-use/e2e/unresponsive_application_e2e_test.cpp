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

constexpr auto accessibilityBound = 20000ms;
constexpr auto socketBound = 10000ms;
// Far below the ~47 s a stopped application used to cost (a bound per call, in series), far above
// the one call's bound it costs now: a slow machine passes, the old behaviour does not.
constexpr auto stoppedAnswerBound = 10000ms;
constexpr auto exitBound = 10000ms;
const std::string token = "frozen-token";

// Stops a process the test started for as long as it lives; continues it however the test ends.
class StoppedProcess {
public:
    static constexpr auto stopBound = 5000ms;

    // Returns once /proc shows the process stopped (the signal is delivered asynchronously), or
    // after the bound.
    explicit StoppedProcess(pid_t pid) : pid_(pid)
    {
        kill(pid_, SIGSTOP);
        (void)testing::eventually(stopBound, [this] { return isStopped(); }, 10ms);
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

std::string request(int id, const std::string& method, const json& params = json::object())
{
    return json{{"id", id}, {"method", method}, {"token", token}, {"params", params}}.dump() + "\n";
}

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
        if (!launchApplications({{{"mousepad", "--disable-server"}, "Mousepad"}}))
            return;
        editorPid_ = pidOf("Mousepad");
        // Its window shows before its tree is registered: wait (bounded) until it is observed.
        waitUntilReady("mousepad's text area", accessibilityBound, [](std::string& lastSeen) {
            const auto result = desktop_->run(
                {ORVANE_CLIENT_PATH, "--provider", ORVANE_PROVIDER_PATH, "get-app-state", "--app", editorQuery(), "--no-screenshot"});
            lastSeen = result.output + result.errorOutput;
            return result.exitCode == 0 && result.output.find("text entry area") != std::string::npos;
        });
    }

    void TearDown() override
    {
        if (provider_ && !provider_->hasExited())
            provider_->terminate();
        provider_.reset();
        if (!folder_.empty())
            std::filesystem::remove_all(folder_);
    }

    static std::string editorQuery() { return "pid:" + std::to_string(editorPid_); }

    // A provider in agent mode on the suite's desktop, as a host starts it; false when it did not
    // come up.
    bool startProvider()
    {
        std::string folder = (std::filesystem::temp_directory_path() / "orvane-frozen-XXXXXX").string();
        if (!mkdtemp(folder.data()))
            return false;
        folder_ = folder;
        socketPath_ = folder_ + "/agent.sock";
        const std::string tokenPath = folder_ + "/token";
        std::ofstream(tokenPath) << token << "\n";
        testing::ChildOptions options;
        options.environment = desktop_->environment();
        std::string error;
        provider_ = testing::ChildProcess::spawn(
            {ORVANE_PROVIDER_PATH, "--agent", socketPath_, "--token-file", tokenPath}, options, error);
        if (!provider_)
            return false;
        for (int attempt = 0; attempt < 500 && !std::filesystem::is_socket(socketPath_); ++attempt)
            std::this_thread::sleep_for(10ms);
        return std::filesystem::is_socket(socketPath_);
    }

    // An authenticated connection: its handshake was answered.
    std::unique_ptr<testing::LineSocketClient> authenticatedConnection()
    {
        auto connection = std::make_unique<testing::LineSocketClient>(socketPath_);
        connection->send(request(1, "handshake"));
        const auto answer = parsed(connection->readLine(socketBound));
        EXPECT_EQ(answer["ok"], true) << answer.dump();
        return connection;
    }

    static inline pid_t editorPid_ = 0;
    std::string folder_;
    std::string socketPath_;
    std::unique_ptr<testing::ChildProcess> provider_;
};

TEST_F(UnresponsiveApplicationE2ETest, AStoppedApplicationIsAnsweredAtOnceWhileTheProviderServesOthersAndWhenContinuedIsObservedAgain)
{
    ASSERT_TRUE(startProvider());
    auto owner = authenticatedConnection();
    auto other = authenticatedConnection();
    const json observation = {{"app", editorQuery()}, {"noScreenshot", true}};
    {
        StoppedProcess stopped(editorPid_);
        ASSERT_TRUE(stopped.isStopped());
        owner->send(request(2, "getAppState", observation));
        // While the observation waits for the stopped application, another connection is served.
        other->send(request(3, "handshake"));
        const auto handshake = parsed(other->readLine(socketBound));
        ASSERT_TRUE(handshake.is_object()) << "the handshake was not answered while the observation waited";
        EXPECT_EQ(handshake["result"]["protocolVersion"], 2) << handshake.dump();
        EXPECT_FALSE(owner->readLine(0ms)) << "the handshake waited for the observation";
        other->send(request(4, "listApps"));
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
        owner->send(request(5, "getAppState", observation));
        EXPECT_EQ(parsed(owner->readLine(stoppedAnswerBound)).value("/error/code"_json_pointer, ""), "app_not_responding");
        EXPECT_TRUE(stopped.isStopped()) << "the provider continued the application itself";
    }
    // Continued, the application answers the very next observation, unharmed.
    owner->send(request(6, "getAppState", observation));
    const auto after = parsed(owner->readLine(socketBound));
    EXPECT_NE(after.value("/result/snapshot/treeText"_json_pointer, "").find("text entry area"), std::string::npos) << after.dump();
    EXPECT_TRUE(testing::isRunning(editorPid_));
}

TEST_F(UnresponsiveApplicationE2ETest, AnOwnerHangingUpWhileAStoppedApplicationIsObservedEndsTheProviderCleanly)
{
    ASSERT_TRUE(startProvider());
    auto owner = authenticatedConnection();
    StoppedProcess stopped(editorPid_);
    ASSERT_TRUE(stopped.isStopped());
    owner->send(request(2, "getAppState", {{"app", editorQuery()}, {"noScreenshot", true}}));
    owner->close();
    const auto status = provider_->wait(exitBound);
    ASSERT_TRUE(status) << "the provider outlived its owner while the application was stopped";
    EXPECT_EQ(testing::exitCodeOf(*status), 0);
    EXPECT_TRUE(std::filesystem::is_socket(socketPath_));
    EXPECT_TRUE(stopped.isStopped());
}

} // namespace
} // namespace orvane
