#include "scripted_application_lifecycle.hpp"

#include <algorithm>

namespace orvane {

namespace {

constexpr std::string_view desktopSuffix = ".desktop";

std::string baseName(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

ScriptedApplicationLifecycle& ScriptedApplicationLifecycle::install(ApplicationFile file, bool inApplicationFolders)
{
    std::lock_guard guard(lock_);
    if (inApplicationFolders)
        inFolders_.insert(file.path);
    installed_.push_back(std::move(file));
    return *this;
}

ApplicationFile ScriptedApplicationLifecycle::desktopEntry(const std::string& id, const std::string& name,
    const std::optional<std::string>& localizedName)
{
    return ApplicationFile{"/usr/share/applications/" + id + ".desktop", localizedName.value_or(name), true, id,
        {name, localizedName ? localizedName : std::optional<std::string>(name)}, {}};
}

void ScriptedApplicationLifecycle::addProgram(std::string name, std::string path)
{
    std::lock_guard guard(lock_);
    programs_[std::move(name)] = std::move(path);
}

void ScriptedApplicationLifecycle::addFile(std::string path, bool executable)
{
    std::lock_guard guard(lock_);
    files_[std::move(path)] = executable;
}

void ScriptedApplicationLifecycle::addSymbolicLink(std::string path, std::string target)
{
    std::lock_guard guard(lock_);
    symbolicLinks_[std::move(path)] = std::move(target);
}

void ScriptedApplicationLifecycle::setLaunchBehaviour(LaunchBehaviour behaviour)
{
    std::lock_guard guard(lock_);
    launchBehaviour_ = std::move(behaviour);
}

void ScriptedApplicationLifecycle::ignorePoliteQuit(std::int32_t pid)
{
    std::lock_guard guard(lock_);
    ignoringPoliteQuit_.insert(pid);
}

void ScriptedApplicationLifecycle::ignoreForcedQuit(std::int32_t pid)
{
    std::lock_guard guard(lock_);
    ignoringForcedQuit_.insert(pid);
}

std::vector<ScriptedApplicationLifecycle::LaunchRequest> ScriptedApplicationLifecycle::launches() const
{
    std::lock_guard guard(lock_);
    return launches_;
}

std::vector<std::string> ScriptedApplicationLifecycle::terminationLog() const
{
    std::lock_guard guard(lock_);
    return terminationLog_;
}

std::optional<std::string> ScriptedApplicationLifecycle::applicationPathForIdentifier(const std::string& identifier)
{
    std::lock_guard guard(lock_);
    auto id = identifier;
    if (id.ends_with(desktopSuffix))
        id.resize(id.size() - desktopSuffix.size());
    for (const auto& file : installed_) {
        if (file.identifier == id)
            return file.path;
    }
    return std::nullopt;
}

bool ScriptedApplicationLifecycle::fileExists(const std::string& path)
{
    return canonicalPath(path).has_value();
}

bool ScriptedApplicationLifecycle::holdsFile(const std::string& path) const
{
    return std::any_of(installed_.begin(), installed_.end(), [&](const ApplicationFile& file) { return file.path == path; })
        || std::any_of(programs_.begin(), programs_.end(), [&](const auto& program) { return program.second == path; })
        || files_.contains(path);
}

std::optional<std::string> ScriptedApplicationLifecycle::applicationPathInFolders(const std::string& name)
{
    std::lock_guard guard(lock_);
    const auto fileName = name.ends_with(desktopSuffix) ? name : name + std::string(desktopSuffix);
    for (const auto& file : installed_) {
        if (inFolders_.contains(file.path) && baseName(file.path) == fileName)
            return file.path;
    }
    return std::nullopt;
}

std::vector<ApplicationFile> ScriptedApplicationLifecycle::installedApplications()
{
    std::lock_guard guard(lock_);
    std::vector<ApplicationFile> listed;
    std::copy_if(installed_.begin(), installed_.end(), std::back_inserter(listed),
        [&](const ApplicationFile& file) { return inFolders_.contains(file.path); });
    return listed;
}

std::optional<std::string> ScriptedApplicationLifecycle::programOnSearchPath(const std::string& name)
{
    std::lock_guard guard(lock_);
    auto found = programs_.find(name);
    if (found == programs_.end())
        return std::nullopt;
    return found->second;
}

ApplicationFile ScriptedApplicationLifecycle::describeApplication(const std::string& path)
{
    std::lock_guard guard(lock_);
    for (const auto& file : installed_) {
        if (file.path == path)
            return file;
    }
    return ApplicationFile{path, baseName(path), false, std::nullopt, {}, {}};
}

std::optional<std::string> ScriptedApplicationLifecycle::canonicalPath(const std::string& path)
{
    std::lock_guard guard(lock_);
    // As many links as the kernel follows before it gives up on a loop.
    constexpr int linkLimit = 40;
    auto current = path;
    for (int followed = 0; followed <= linkLimit; ++followed) {
        const auto link = symbolicLinks_.find(current);
        if (link == symbolicLinks_.end())
            return holdsFile(current) ? std::optional<std::string>(current) : std::nullopt;
        current = link->second;
    }
    return std::nullopt;
}

bool ScriptedApplicationLifecycle::isExecutableProgram(const std::string& path)
{
    std::lock_guard guard(lock_);
    if (std::any_of(programs_.begin(), programs_.end(), [&](const auto& program) { return program.second == path; }))
        return true;
    const auto file = files_.find(path);
    return file != files_.end() && file->second;
}

void ScriptedApplicationLifecycle::launch(const std::string& applicationPath, const std::optional<std::string>& url,
    LaunchActivation activation, CompletionHandler completion)
{
    LaunchBehaviour behaviour;
    LaunchRequest request{applicationPath, url, activation};
    {
        std::lock_guard guard(lock_);
        launches_.push_back(request);
        behaviour = launchBehaviour_;
    }
    auto result = behaviour ? behaviour(request) : std::optional<LaunchCompletion>(LaunchCompletion{});
    if (result)
        completion(std::move(*result));
}

void ScriptedApplicationLifecycle::terminate(std::int32_t pid)
{
    bool quits = false;
    {
        std::lock_guard guard(lock_);
        terminationLog_.push_back("terminate:" + std::to_string(pid));
        quits = !ignoringPoliteQuit_.contains(pid) && !ignoringForcedQuit_.contains(pid);
    }
    if (quits)
        workspace_.markProcessGone(pid);
}

void ScriptedApplicationLifecycle::forceTerminate(std::int32_t pid)
{
    bool quits = false;
    {
        std::lock_guard guard(lock_);
        terminationLog_.push_back("forceTerminate:" + std::to_string(pid));
        quits = !ignoringForcedQuit_.contains(pid);
    }
    if (quits)
        workspace_.markProcessGone(pid);
}

} // namespace orvane
