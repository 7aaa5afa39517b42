// The agent task suite on real applications: each task done through one session of the built
// provider, once reading the whole tree at every step and once economically, on one private
// headless desktop with every application started once. Each run checks its own end state where
// it shows outside the provider (the file on disk, the window title as the X server has it);
// here both must reach it, and the economical run must read at most a fifth of the characters.

#include "provider_calls.hpp"
#include "support/agent_task_suite.hpp"
#include "support/desktop_suite.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

using testing::TaskMode;

// The count of tasks in the suite; a task added there is added here.
constexpr int taskCount = 6;
// The economical run reads at most 1/economyFactor of the characters of the full-tree run.
constexpr std::size_t economyFactor = 5;

class AgentTasksE2ETest : public testing::DesktopSuite<AgentTasksE2ETest>, public ::testing::WithParamInterface<int> {
protected:
    static void SetUpTestSuite()
    {
        if (!startDesktop())
            return;
        tasks_ = testing::agentTaskSuite(*desktop_);
        if (static_cast<int>(tasks_.size()) != taskCount) {
            fail("the suite has " + std::to_string(tasks_.size()) + " tasks, the test expects " + std::to_string(taskCount));
            return;
        }
        for (const auto& task : tasks_) {
            if (!launchApplications({{task.argv, task.windowTitle}}))
                return;
            // The process that owns the window (LibreOffice's launcher starts another).
            owners_.push_back(desktop_->windowOwnerPid(task.windowTitle));
        }
        std::string providerError;
        session_ = testing::startProvider(providerError).release();
        if (!session_) {
            fail(providerError);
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

TEST_P(AgentTasksE2ETest, BothWaysReachTheCheckedEndStateAndTheEconomicalOneReadsAFifth)
{
    const auto& task = tasks_.at(static_cast<std::size_t>(GetParam()));
    SCOPED_TRACE(task.name);
    ASSERT_GT(owners_[GetParam()], 0);
    const auto full = task.run(*session_, owners_[GetParam()], TaskMode::fullTrees);
    EXPECT_TRUE(full.succeeded) << full.failure;
    const auto economical = task.run(*session_, owners_[GetParam()], TaskMode::economical);
    EXPECT_TRUE(economical.succeeded) << economical.failure;
    EXPECT_GT(full.read.text, 0u);
    EXPECT_LE(economical.read.text * economyFactor, full.read.text)
        << "full-tree run " << full.read.text << " characters, economical run " << economical.read.text;
    EXPECT_LE(economical.read.screenshotBytes, full.read.screenshotBytes);
    RecordProperty("fullCharacters", std::to_string(full.read.text));
    RecordProperty("economicalCharacters", std::to_string(economical.read.text));
}

INSTANTIATE_TEST_SUITE_P(Tasks, AgentTasksE2ETest, ::testing::Range(0, taskCount));

} // namespace
} // namespace orvane
