#pragma once
// An in-memory application lifecycle for tests: installed applications (desktop entries and
// programs), other files and symbolic links as a test lists them, launches that complete the way a test scripts them (with an
// application, an error, nothing, or never), and processes that quit when asked unless a test
// makes them ignore the polite request or every request. Quitting marks the process gone in
// the scripted workspace. Every launch and termination is logged. Thread-safe; the launch
// behaviour runs outside the lock.

#include "platform/application_lifecycle.hpp"
#include "scripted_workspace.hpp"

#include <map>
#include <mutex>
#include <set>

namespace orvane {

class ScriptedApplicationLifecycle final : public ApplicationLifecycle {
public:
    struct LaunchRequest {
        std::string applicationPath;
        std::optional<std::string> url;
        LaunchActivation activation = LaunchActivation::background;
        bool operator==(const LaunchRequest&) const = default;
    };
    // The completion of one launch; absent means the completion never comes.
    using LaunchBehaviour = std::function<std::optional<LaunchCompletion>(const LaunchRequest&)>;

    explicit ScriptedApplicationLifecycle(ScriptedWorkspace& workspace) : workspace_(workspace) {}

    // An installed application; `inApplicationFolders` lists it in the folders, found by file
    // name and by the scan; otherwise only its id and path find it.
    ScriptedApplicationLifecycle& install(ApplicationFile file, bool inApplicationFolders = true);
    // A desktop entry at "/usr/share/applications/{id}.desktop" with these names.
    static ApplicationFile desktopEntry(const std::string& id, const std::string& name, const std::optional<std::string>& localizedName = {});
    // An executable program the search path finds under `name`.
    void addProgram(std::string name, std::string path);
    // A file outside the search path, executable or not.
    void addFile(std::string path, bool executable);
    // A symbolic link at `path` to `target` (absolute).
    void addSymbolicLink(std::string path, std::string target);
    // Without a behaviour, a launch completes with nothing.
    void setLaunchBehaviour(LaunchBehaviour behaviour);
    void ignorePoliteQuit(std::int32_t pid);
    void ignoreForcedQuit(std::int32_t pid);

    std::vector<LaunchRequest> launches() const;
    // "terminate:<pid>" and "forceTerminate:<pid>", in order.
    std::vector<std::string> terminationLog() const;

    std::optional<std::string> applicationPathForIdentifier(const std::string& identifier) override;
    bool fileExists(const std::string& path) override;
    std::optional<std::string> applicationPathInFolders(const std::string& name) override;
    std::vector<ApplicationFile> installedApplications() override;
    std::optional<std::string> programOnSearchPath(const std::string& name) override;
    ApplicationFile describeApplication(const std::string& path) override;
    std::optional<std::string> canonicalPath(const std::string& path) override;
    bool isExecutableProgram(const std::string& path) override;
    void launch(const std::string& applicationPath, const std::optional<std::string>& url, LaunchActivation activation,
        CompletionHandler completion) override;
    void terminate(std::int32_t pid) override;
    void forceTerminate(std::int32_t pid) override;

private:
    // Whether anything but a link is at the path; the lock is held.
    bool holdsFile(const std::string& path) const;

    ScriptedWorkspace& workspace_;
    mutable std::mutex lock_;
    std::vector<ApplicationFile> installed_;
    std::set<std::string> inFolders_;
    std::map<std::string, std::string> programs_;
    // Files outside the search path, with whether each is executable.
    std::map<std::string, bool> files_;
    std::map<std::string, std::string> symbolicLinks_;
    LaunchBehaviour launchBehaviour_;
    std::set<std::int32_t> ignoringPoliteQuit_;
    std::set<std::int32_t> ignoringForcedQuit_;
    std::vector<LaunchRequest> launches_;
    std::vector<std::string> terminationLog_;
};

} // namespace orvane
