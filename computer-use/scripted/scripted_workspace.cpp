#include "scripted_workspace.hpp"

namespace orvane {

ScriptedWorkspace& ScriptedWorkspace::add(RunningApplication application)
{
    std::lock_guard guard(lock_);
    applications_.push_back(std::move(application));
    return *this;
}

void ScriptedWorkspace::markProcessGone(std::int32_t pid)
{
    std::lock_guard guard(lock_);
    goneProcesses_.insert(pid);
}

void ScriptedWorkspace::setProcessExecutablePath(std::int32_t pid, std::string path)
{
    std::lock_guard guard(lock_);
    processPaths_[pid] = std::move(path);
}

std::vector<RunningApplication> ScriptedWorkspace::runningApplications()
{
    std::lock_guard guard(lock_);
    return applications_;
}

std::optional<RunningApplication> ScriptedWorkspace::applicationWithProcessIdentifier(std::int32_t pid)
{
    std::lock_guard guard(lock_);
    for (const auto& application : applications_) {
        if (application.pid == pid)
            return application;
    }
    return std::nullopt;
}

std::optional<RunningApplication> ScriptedWorkspace::frontmostApplication()
{
    std::lock_guard guard(lock_);
    for (const auto& application : applications_) {
        if (application.isActive && !application.isTerminated)
            return application;
    }
    return std::nullopt;
}

bool ScriptedWorkspace::processExists(std::int32_t pid)
{
    std::lock_guard guard(lock_);
    return pid > 0 && !goneProcesses_.contains(pid);
}

std::optional<std::string> ScriptedWorkspace::processExecutablePath(std::int32_t pid)
{
    std::lock_guard guard(lock_);
    if (auto found = processPaths_.find(pid); found != processPaths_.end())
        return found->second;
    for (const auto& application : applications_) {
        if (application.pid == pid)
            return application.executablePath;
    }
    return std::nullopt;
}

} // namespace orvane
