#pragma once
// Multi-step tasks an agent does on the everyday applications, each in two ways through one
// provider session: as a plain agent does it, reading the whole tree at every step (getAppState,
// and the tree each action answers with) and picking elements from its lines; and economically,
// with find, waitFor, tree differences, a character budget and batches. Both ways reach the same
// kind of end state, checked where it shows outside the provider (a file on disk, a window
// title) or else by a query the agent does not read. Each way gets values of its own (a name, a
// sum), so that a run never passes on what the run before it left.
//
// The end-to-end test and the observation economy benchmark share the tasks: the caller starts
// each task's application once, on the desktop the tasks were made for, and runs the tasks with
// its pid.

#include "application_catalogue.hpp"
#include "client/provider_session.hpp"
#include "headless_desktop.hpp"
#include "observation_characters.hpp"

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace orvane::testing {

enum class TaskMode { fullTrees, economical };

const char* taskModeName(TaskMode mode);

struct TaskRun {
    bool succeeded = false;
    // Why it did not, when it did not: the step and the provider's error or what never showed.
    std::string failure;
    ObservationCharacters::Count read;
    int requests = 0;
};

struct AgentTask {
    std::string name;
    // The application it is done in.
    DesktopApplication application;
    // Text its tree shows once the application can be worked in.
    std::string readyText;
    // Runs the task once in `mode` on the application with this pid.
    std::function<TaskRun(client::ProviderSession&, pid_t, TaskMode)> run;
};

// Observes the application until its tree shows the task's readyText; empty when it did, else
// what the last observation showed.
std::string awaitTaskApplication(client::ProviderSession& session, pid_t pid, const AgentTask& task);

// Writes the tasks' documents and pages into the desktop's folder and answers the tasks.
std::vector<AgentTask> agentTaskSuite(const HeadlessDesktop& desktop);

} // namespace orvane::testing
