#pragma once
// Starting and ending applications. An installed application is named by its path, an
// "application path": a desktop entry file or a program on Linux. The lifecycle finds one by
// id, by file name in the application folders, by the names it declares or as a program on
// the search path; describes the file at a path and tells where its links lead and whether it
// can be executed; launches it (optionally with one web URL),
// activating it or not, and reports the launch through a completion; and asks a running
// process to quit, politely or by force.
//
// Calls never throw; a lookup that finds nothing is an absent value. The launch completion is
// called at most once, on any thread, possibly never; the caller bounds its wait. Safe from
// any thread.

#include "platform/workspace.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

// What the file at an application path says about itself.
struct ApplicationFile {
    std::string path;
    // The name a file manager shows for the path.
    std::string displayName;
    // False for a plain program, which declares no id and no names.
    bool isApplicationDescription = false;
    // The id it is registered under (the desktop id), when it declares one.
    std::optional<std::string> identifier;
    // The names it declares, as written first, then localised; absent when not declared.
    std::vector<std::optional<std::string>> names;
    // The words of the command line it runs (a desktop entry's Exec without its field codes);
    // empty for a plain program and for an entry that declares none.
    std::vector<std::string> command;
    bool operator==(const ApplicationFile&) const = default;
};

enum class LaunchActivation {
    // Bring the launched application's window forward.
    activate,
    // Leave the focus where it is.
    background,
};

// What a launch reported: the running application, an error, or neither (an application that
// started without showing itself).
struct LaunchCompletion {
    std::optional<RunningApplication> application;
    std::optional<std::string> errorDescription;
};

class ApplicationLifecycle {
public:
    using CompletionHandler = std::function<void(LaunchCompletion)>;

    virtual ~ApplicationLifecycle() = default;

    // The application registered under the id (a desktop id, with or without ".desktop").
    virtual std::optional<std::string> applicationPathForIdentifier(const std::string& identifier) = 0;
    virtual bool fileExists(const std::string& path) = 0;
    // The application file of this name (the suffix added when missing) in the first
    // application folder that holds one.
    virtual std::optional<std::string> applicationPathInFolders(const std::string& name) = 0;
    // Every application file of the application folders, folder by folder in listing order;
    // unreadable folders and files are skipped.
    virtual std::vector<ApplicationFile> installedApplications() = 0;
    // The program of that name on the search path.
    virtual std::optional<std::string> programOnSearchPath(const std::string& name) = 0;
    virtual ApplicationFile describeApplication(const std::string& path) = 0;
    // The path made absolute with every symbolic link followed; absent when nothing is there.
    virtual std::optional<std::string> canonicalPath(const std::string& path) = 0;
    // Whether the path names a regular file this process may execute.
    virtual bool isExecutableProgram(const std::string& path) = 0;

    // Starts the application at `applicationPath`, handing it `url` when given. The
    // application runs on its own: it does not end with the caller.
    virtual void launch(const std::string& applicationPath, const std::optional<std::string>& url, LaunchActivation activation,
        CompletionHandler completion)
        = 0;
    // Asks the process to quit the way a user would; it may refuse (an unsaved document).
    virtual void terminate(std::int32_t pid) = 0;
    // Ends the process whatever it does.
    virtual void forceTerminate(std::int32_t pid) = 0;
};

} // namespace orvane
