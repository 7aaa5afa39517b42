#include "core/permissions/permission_status_snapshot.hpp"
#include "core/permissions/permission_trust_settling.hpp"

#include <deque>
#include <gtest/gtest.h>

namespace orvane {
namespace {

TEST(PermissionTrustSettlingTest, ProbesUntilGrantedOrTheBudgetIsSpent)
{
    struct Case {
        int timeoutMs;
        int intervalMs;
        int grantedOnAttempt; // 0: never
        PermissionTrustSettling::Outcome expected;
        std::vector<int> sleeps;
    };
    const Case cases[] = {
        {1500, 100, 1, {true, 1, 0}, {}},
        {1500, 100, 0, {false, 16, 1500}, std::vector<int>(15, 100)},
        {2000, 100, 9, {true, 9, 800}, std::vector<int>(8, 100)}, // granted 0.8 s in
        {0, 100, 0, {false, 1, 0}, {}},
        {250, 100, 0, {false, 4, 250}, {100, 100, 50}},
    };
    for (const auto& testCase : cases) {
        std::vector<int> sleeps;
        int attempts = 0;
        const auto outcome = PermissionTrustSettling::settle(
            testCase.timeoutMs, testCase.intervalMs, [&](int ms) { sleeps.push_back(ms); },
            [&] { return ++attempts == testCase.grantedOnAttempt; });
        EXPECT_EQ(outcome, testCase.expected) << testCase.timeoutMs << "/" << testCase.grantedOnAttempt;
        EXPECT_EQ(sleeps, testCase.sleeps);
    }
}

TEST(PermissionStatusSnapshotTest, ReportTextHasNoSpaces)
{
    EXPECT_EQ((PermissionStatusSnapshot{true, false}.reportText()), R"({"accessibility":"granted","screenshots":"not-granted"})");
    EXPECT_EQ((PermissionStatusSnapshot{false, true}.reportText()), R"({"accessibility":"not-granted","screenshots":"granted"})");
}

TEST(PermissionStatusSnapshotTest, CaptureRunsBothProbesConcurrently)
{
    // Each probe waits for the other to have started: a sequential capture would deadlock
    // (bounded here, and reported as a failure).
    std::mutex lock;
    std::condition_variable started;
    int running = 0;
    auto probe = [&](bool answer) {
        return [&, answer] {
            std::unique_lock guard(lock);
            ++running;
            started.notify_all();
            return started.wait_for(guard, std::chrono::seconds(5), [&] { return running == 2; }) && answer;
        };
    };
    EXPECT_EQ(PermissionStatusSnapshotProbe::capture(probe(true), probe(false)), (PermissionStatusSnapshot{true, false}));
}

TEST(PermissionStatusRefreshCoordinatorTest, RefreshesWhileInFlightAreDropped)
{
    std::deque<std::function<void()>> worker, callbacks;
    int probes = 0;
    std::vector<PermissionStatusSnapshot> delivered;
    PermissionStatusRefreshCoordinator coordinator([&](auto work) { worker.push_back(std::move(work)); },
        [&](auto work) { callbacks.push_back(std::move(work)); },
        [&] {
        return PermissionStatusSnapshot{++probes % 2 == 1, true};
    },
        [&](PermissionStatusSnapshot snapshot) { delivered.push_back(snapshot); });

    coordinator.refresh();
    coordinator.refresh();
    coordinator.refresh();
    ASSERT_EQ(worker.size(), 1U);
    worker.front()();
    worker.pop_front();
    coordinator.refresh(); // still in flight until the handler's turn
    EXPECT_TRUE(worker.empty());
    callbacks.front()();
    callbacks.pop_front();
    EXPECT_EQ(probes, 1);
    EXPECT_EQ(delivered, (std::vector<PermissionStatusSnapshot>{{true, true}}));

    coordinator.refresh();
    ASSERT_EQ(worker.size(), 1U);
    worker.front()();
    callbacks.front()();
    EXPECT_EQ(delivered.back(), (PermissionStatusSnapshot{false, true}));
}

} // namespace
} // namespace orvane
