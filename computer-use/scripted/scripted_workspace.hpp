#pragma once
// An in-memory workspace for tests: the running applications in the order a test lists them,
// processes that no longer exist, and executable paths of processes that are not applications.
// Thread-safe.

#include "platform/workspace.hpp"

#include <map>
#include <mutex>
#include <set>

namespace orvane {

class ScriptedWorkspace final : public Workspace {
public:
    ScriptedWorkspace& add(RunningApplication application);
    // kill(pid, 0) fails for this pid from now on.
    void markProcessGone(std::int32_t pid);
    void setProcessExecutablePath(std::int32_t pid, std::string path);

    std::vector<RunningApplication> runningApplications() override;
    std::optional<RunningApplication> applicationWithProcessIdentifier(std::int32_t pid) override;
    std::optional<RunningApplication> frontmostApplication() override;
    bool processExists(std::int32_t pid) override;
    std::optional<std::string> processExecutablePath(std::int32_t pid) override;

private:
    mutable std::mutex lock_;
    std::vector<RunningApplication> applications_;
    std::set<std::int32_t> goneProcesses_;
    std::map<std::int32_t, std::string> processPaths_;
};

} // namespace orvane
