#include "provider/authenticated_connection_hangup_monitor.hpp"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace orvane {
namespace {

using namespace std::chrono_literals;

bool eventually(const std::function<bool()>& condition)
{
    for (int attempt = 0; attempt < 500; ++attempt) {
        if (condition())
            return true;
        std::this_thread::sleep_for(2ms);
    }
    return condition();
}

class HangupMonitorTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends_), 0); }
    void TearDown() override
    {
        for (int end : ends_) {
            if (end >= 0)
                close(end);
        }
    }

    std::unique_ptr<AuthenticatedConnectionHangupMonitor> monitor()
    {
        std::string error;
        auto created = AuthenticatedConnectionHangupMonitor::create(ends_[0], {[this] { ++hangups_; }, [this] { ++events_; }}, error);
        EXPECT_TRUE(created) << error;
        return created;
    }

    int ends_[2] = {-1, -1};
    std::atomic<int> hangups_{0};
    std::atomic<int> events_{0};
};

TEST_F(HangupMonitorTest, DataNeverFiresAndIsLeftForTheReader)
{
    auto watcher = monitor();
    watcher->start();
    ASSERT_EQ(write(ends_[1], "request\n", 8), 8);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(events_, 0);
    char buffer[16];
    EXPECT_EQ(read(ends_[0], buffer, sizeof buffer), 8) << "the monitor consumed data";
}

TEST_F(HangupMonitorTest, PeerCloseReportsOneHangupAndFinishes)
{
    auto watcher = monitor();
    watcher->start();
    close(ends_[1]);
    ends_[1] = -1;
    EXPECT_TRUE(eventually([&] { return watcher->isFinished(); }));
    EXPECT_EQ(hangups_, 1);
    watcher->cancel();
    EXPECT_EQ(hangups_, 1);
}

TEST_F(HangupMonitorTest, CancelBeforeStartFinishesAtOnceAndStartThenDoesNothing)
{
    auto watcher = monitor();
    watcher->cancel();
    EXPECT_TRUE(watcher->isFinished());
    watcher->start();
    close(ends_[1]);
    ends_[1] = -1;
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(hangups_, 0);
    EXPECT_EQ(events_, 0);
}

TEST_F(HangupMonitorTest, CancelWakesAStartedMonitorWhichNeverReportsAfterwards)
{
    auto watcher = monitor();
    watcher->start();
    watcher->cancel();
    EXPECT_TRUE(eventually([&] { return watcher->isFinished(); }));
    EXPECT_EQ(events_, 1); // the wake-up
    watcher->cancel();
    close(ends_[1]);
    ends_[1] = -1;
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(hangups_, 0);
}

TEST_F(HangupMonitorTest, ANegativeDescriptorCannotBeWatched)
{
    std::string error;
    EXPECT_FALSE(AuthenticatedConnectionHangupMonitor::create(-1, {}, error));
    EXPECT_EQ(error, "Bad file descriptor");
}

} // namespace
} // namespace orvane
