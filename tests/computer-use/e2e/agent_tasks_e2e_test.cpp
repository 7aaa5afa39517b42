// The agent task suite on real applications: each task done through one session of the built
// provider, once reading the whole tree at every step and once economically, on one private
// headless desktop with every application started once. Each run checks its own end state where
// it shows outside the provider (the file on disk, the window title as the X server has it);
// here both must reach it, each economical run must read less than its full-tree run, and all
// of them together at most a fifth of the characters.

#include "client/provider_session.hpp"
#include "support/agent_task_suite.hpp"
#include "support/desktop_suite.hpp"

#include <cstdio>
#include <gtest/gtest.h>

namespace orvane {
namespace {

using testing::TaskMode;

// At least this many tasks: the suite losing one shows here.
constexpr std::size_t leastTaskCount = 7;
// The economical runs read at most 1/economyFactor of the characters of the full-tree runs. A
// task in a window of a few elements (the file manager's dialog) gains less than that alone.
constexpr std::size_t economyFactor = 5;

class AgentTasksE2ETest : public testing::DesktopSuite<AgentTasksE2ETest> {
protected:
    static void SetUpTestSuite()
    {
        if (!startDesktop())
            return;
        // The provider is started from this process, on the desktop's display and bus.
        desktop_->useInThisProcess();
        tasks_ = testing::agentTaskSuite(*desktop_);
        for (const auto& task : tasks_) {
            if (!launchApplications({task.application}))
                return;
            // The process that owns the window (LibreOffice's launcher starts another).
            owners_.push_back(desktop_->windowOwnerPid(task.application.windowTitle));
        }
        // The tasks talk to the provider through the client's session, as the benchmark does.
        client::SessionFailure failure;
        session_ = client::ProviderSession::start({testing::builtProviderPath(), testing::E2EBounds::providerStartBound,
                                                      testing::E2EBounds::providerAnswerBound},
            failure)
                       .release();
        if (!session_) {
            fail("cannot start the provider: " + failure.message);
            return;
        }
        for (std::size_t index = 0; index < tasks_.size(); ++index) {
            if (const auto error = testing::awaitTaskApplication(*session_, owners_[index], tasks_[index]); !error.empty()) {
                fail(error);
                return;
            }
        }
    }
    static void TearDownTestSuite()
    {
        delete session_;
        session_ = nullptr;
        tasks_.clear();
        owners_.clear();
        endDesktop();
    }

    static inline client::ProviderSession* session_ = nullptr;
    static inline std::vector<testing::AgentTask> tasks_;
    static inline std::vector<pid_t> owners_;
};

// One test for the whole suite: every task shares the desktop and its applications.
TEST_F(AgentTasksE2ETest, EveryTaskReachesItsCheckedEndStateBothWaysAndTheEconomicalWayReadsAFifth)
{
    EXPECT_GE(tasks_.size(), leastTaskCount);
    std::size_t fullCharacters = 0;
    std::size_t economicalCharacters = 0;
    for (std::size_t index = 0; index < tasks_.size(); ++index) {
        const auto& task = tasks_[index];
        SCOPED_TRACE(task.name);
        ASSERT_GT(owners_[index], 0);
        const auto full = task.run(*session_, owners_[index], TaskMode::fullTrees);
        EXPECT_TRUE(full.succeeded) << full.failure;
        const auto economical = task.run(*session_, owners_[index], TaskMode::economical);
        EXPECT_TRUE(economical.succeeded) << economical.failure;
        EXPECT_GT(full.read.text, 0u);
        EXPECT_LT(economical.read.text, full.read.text);
        EXPECT_LE(economical.read.screenshotBytes, full.read.screenshotBytes);
        std::printf("%s: full-tree run %zu characters, economical run %zu\n", task.name.c_str(), full.read.text, economical.read.text);
        fullCharacters += full.read.text;
        economicalCharacters += economical.read.text;
    }
    EXPECT_LE(economicalCharacters * economyFactor, fullCharacters)
        << "full-tree runs " << fullCharacters << " characters, economical runs " << economicalCharacters;
}

} // namespace
} // namespace orvane
