// DeviceHelperCaller on real pipes with a scripted helper (tests/computer-use/mcp-peer).
#include "mcp/device_helper_caller.hpp"

#include <csignal>
#include <gtest/gtest.h>
#include <thread>

namespace orvane::mcp {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

ProviderRequest command(const std::string& cmd, json params = json::object())
{
    return {cmd, std::move(params), false, ToolTarget::DeviceHelper};
}

class DeviceHelperCallerTest : public testing::Test {
protected:
    static void SetUpTestSuite() { std::signal(SIGPIPE, SIG_IGN); }

    CallAnswer call(const ProviderRequest& request)
    {
        CallControl control;
        control.cancel = std::make_shared<CancelSignal>();
        return caller.call(request, control);
    }

    DeviceHelperCaller caller{ORVANE_SCRIPTED_DEVICE_HELPER_PATH};
};

TEST_F(DeviceHelperCallerTest, StartsAtTheFirstCallAndTakesTheAnswerWithItsId)
{
    EXPECT_EQ(caller.helperPid(), -1);
    // The helper writes a stream event and an answer to another id before this one.
    const auto captured = call(command("capture_still", {{"quality", 0.5}}));
    ASSERT_TRUE(captured.envelope) << captured.failure;
    EXPECT_EQ((*captured.envelope)["message"], "frame_captured");
    EXPECT_FALSE(captured.notice);
    EXPECT_GT(caller.helperPid(), 0);
    const auto touched = call(command("touch", {{"x", 0.25}, {"phase", "tap"}}));
    ASSERT_TRUE(touched.envelope);
    EXPECT_EQ((*touched.envelope)["params"], (json{{"cmd", "touch"}, {"id", (*touched.envelope)["id"]}, {"x", 0.25}, {"phase", "tap"}}));
    const auto refused = call(command("ax_tree"));
    ASSERT_TRUE(refused.envelope);
    EXPECT_EQ((*refused.envelope)["ok"], false);
}

TEST_F(DeviceHelperCallerTest, AHelperThatEndsFailsItsCallAndTheNextCallStartsOneAndAttachesAgain)
{
    const auto attached = call(command("attach", {{"udid", ":7"}}));
    ASSERT_TRUE(attached.envelope) << attached.failure;
    const pid_t first = caller.helperPid();
    const auto crashed = call(command("crash"));
    EXPECT_FALSE(crashed.envelope);
    EXPECT_EQ(crashed.failure,
        "device_helper_unavailable: the device helper had ended (exit status 3) during this call; the next call starts it again.");
    const auto next = call(command("ping"));
    ASSERT_TRUE(next.envelope) << next.failure;
    ASSERT_TRUE(next.notice);
    EXPECT_EQ(*next.notice,
        "the device helper had ended (exit status 3) and was started again for this call; device :7 was "
        "attached again.");
    EXPECT_NE(caller.helperPid(), first);
    // The notice is given once.
    EXPECT_FALSE(call(command("ping")).notice);
}

TEST_F(DeviceHelperCallerTest, ACancelledCallStopsWaitingAndTheHelperServesTheNextCall)
{
    CallControl control;
    control.cancel = std::make_shared<CancelSignal>();
    std::thread canceller([&] {
        std::this_thread::sleep_for(100ms);
        control.cancel->fire();
    });
    const auto hung = caller.call(command("hang"), control);
    canceller.join();
    EXPECT_TRUE(hung.cancelled);
    const pid_t helper = caller.helperPid();
    const auto next = call(command("ping"));
    ASSERT_TRUE(next.envelope) << next.failure;
    EXPECT_EQ((*next.envelope)["message"], "ping_done");
    EXPECT_EQ(caller.helperPid(), helper);
}

TEST(DeviceHelperCallerLifeTest, AMissingProgramIsAFailedCallAndEndingTheCallerEndsTheHelper)
{
    DeviceHelperCaller missing("/nonexistent/orvane_sim_helper");
    CallControl control;
    const auto answer = missing.call(command("ping"), control);
    EXPECT_EQ(answer.failure.rfind("device_helper_unavailable: the device helper could not be started: cannot run /nonexistent/", 0), 0u)
        << answer.failure;

    pid_t helper = -1;
    {
        DeviceHelperCaller caller(ORVANE_SCRIPTED_DEVICE_HELPER_PATH);
        ASSERT_TRUE(caller.call(command("ping"), control).envelope);
        helper = caller.helperPid();
        ASSERT_GT(helper, 0);
    }
    // Ended and reaped: the process id names no process of ours any more.
    EXPECT_NE(kill(helper, 0), 0);
}

} // namespace
} // namespace orvane::mcp
