#pragma once
// Starting and ending applications on a Linux X11 desktop. An application path is a desktop
// entry file or a program. Lookups: a desktop id through GIO, "NAME.desktop" and the Name keys
// of the entries in the XDG application folders (user folder first), programs on PATH.
//
// Launching goes through GIO (GDesktopAppInfo; a program is wrapped as a command line), never
// a shell: the one URL is handed over as an argument. Chromium-family browsers get
// --force-renderer-accessibility, without which they build no accessibility tree on Linux. The application starts in a session of
// its own with its output sent to /dev/null, so it outlives the provider and the host's
// process group. A background launch tells the application its start time is 0 (the startup
// id's _TIME0), which EWMH window managers take as "do not focus on map" where the toolkit
// passes it on (GTK 3 does not); when the new window takes the focus anyway, the previously
// active application is activated again before the launch is reported. The
// completion reports the launched process once it shows a window (or an accessibility
// application), the instance already running when the launched process handed over to it and
// ended, or, after launchRegistrationTimeout, the process as it is (nothing when it ended).
//
// Quitting: a polite request closes the process's windows with _NET_CLOSE_WINDOW (as a pager
// would) and sends SIGTERM only once its windows are gone, or at once when it has none, so an
// application that asks about an unsaved document is never killed by a polite request; forcing
// sends SIGKILL.
//
// Threads: calls come from request threads; each launch is watched by a thread of its own,
// stopped and joined when the lifecycle is destroyed. X requests go through the shared
// X11Connection's lock.

#include "platform/application_activation.hpp"
#include "platform/application_lifecycle.hpp"
#include "platform/workspace.hpp"
#include "linux/x11/x11_connection.hpp"

#include <chrono>
#include <list>
#include <mutex>
#include <thread>

namespace orvane {

class LinuxApplicationLifecycle final : public ApplicationLifecycle {
public:
    static constexpr auto launchRegistrationTimeout = std::chrono::milliseconds(10000);
    static constexpr auto launchPollInterval = std::chrono::milliseconds(100);
    // How long a polite quit waits for the windows to close before it leaves the decision to
    // the application (for example a question about an unsaved document).
    static constexpr auto windowCloseTimeout = std::chrono::milliseconds(500);
    static constexpr auto windowClosePollInterval = std::chrono::milliseconds(25);
    // A background launch watches this long after the window showed for a focus change to
    // undo, and then waits at most focusReturnTimeout for the focus to come back.
    static constexpr auto backgroundFocusWatch = std::chrono::milliseconds(400);
    static constexpr auto focusReturnTimeout = std::chrono::milliseconds(1000);
    static constexpr auto focusPollInterval = std::chrono::milliseconds(25);

    // `connection` and `activation` may be null (no display): windows are then neither closed
    // nor watched. `folders` are the application folders; empty means the XDG defaults.
    LinuxApplicationLifecycle(Workspace& workspace, X11Connection* connection, ApplicationActivation* activation,
        std::vector<std::string> folders = {});
    ~LinuxApplicationLifecycle() override;
    LinuxApplicationLifecycle(const LinuxApplicationLifecycle&) = delete;
    LinuxApplicationLifecycle& operator=(const LinuxApplicationLifecycle&) = delete;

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
    struct LaunchWatch {
        std::int32_t pid = 0;
        ApplicationFile file;
        LaunchActivation activation = LaunchActivation::background;
        std::optional<std::int32_t> previousFrontmost;
    };
    void watchLaunch(std::stop_token stop, LaunchWatch launch, const CompletionHandler& completion);
    void undoFocusTheft(std::stop_token stop, const LaunchWatch& launch);
    std::vector<unsigned long> windowsOfProcess(std::int32_t pid);

    Workspace& workspace_;
    X11Connection* connection_;
    ApplicationActivation* activation_;
    std::vector<std::string> folders_;
    std::mutex watchesLock_;
    std::list<std::jthread> watches_;
};

} // namespace orvane
