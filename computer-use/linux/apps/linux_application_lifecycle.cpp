#include "linux/apps/linux_application_lifecycle.hpp"

#include "core/support/text_trimming.hpp"
#include "linux/apps/desktop_entry_catalog.hpp"
#include "linux/runtime/glib_handles.hpp"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {

namespace {

namespace P = X11WindowProperties;

constexpr std::string_view desktopSuffix = ".desktop";
// _NET_CLOSE_WINDOW's source indication: a pager, acting for the user.
constexpr long pagerSource = 2;
constexpr std::array<std::string_view, 6> chromiumFamilyPrograms
    = {"chromium", "google-chrome", "microsoft-edge", "brave-browser", "opera", "vivaldi"};
constexpr std::string_view chromiumAccessibilitySwitch = "--force-renderer-accessibility";

struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using OwnedText = OwnedChars;
using OwnedError = std::unique_ptr<GError, ErrorFree>;

std::string baseName(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool isRegularFile(const std::string& path)
{
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// The arguments of a desktop entry's Exec line without its field codes; empty when it has none.
std::vector<std::string> execArguments(GKeyFile* file)
{
    OwnedText exec(g_key_file_get_string(file, G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_EXEC, nullptr));
    gint count = 0;
    gchar** parsed = nullptr;
    if (!exec || !g_shell_parse_argv(exec.get(), &count, &parsed, nullptr))
        return {};
    std::vector<std::string> arguments;
    for (gint index = 0; index < count; ++index) {
        const std::string_view argument = parsed[index];
        if (!(argument.size() == 2 && argument.front() == '%'))
            arguments.emplace_back(argument);
    }
    g_strfreev(parsed);
    return arguments;
}

// A desktop entry of type Application, described; absent for anything else.
std::optional<ApplicationFile> readDesktopEntry(const std::string& path)
{
    if (!std::string_view(path).ends_with(desktopSuffix))
        return std::nullopt;
    OwnedKeyFile file(g_key_file_new());
    if (!g_key_file_load_from_file(file.get(), path.c_str(), G_KEY_FILE_NONE, nullptr))
        return std::nullopt;
    const char* group = G_KEY_FILE_DESKTOP_GROUP;
    OwnedText type(g_key_file_get_string(file.get(), group, G_KEY_FILE_DESKTOP_KEY_TYPE, nullptr));
    if (!type || std::string_view(type.get()) != G_KEY_FILE_DESKTOP_TYPE_APPLICATION)
        return std::nullopt;
    // A hidden entry counts as deleted.
    if (g_key_file_get_boolean(file.get(), group, G_KEY_FILE_DESKTOP_KEY_HIDDEN, nullptr))
        return std::nullopt;
    OwnedText name(g_key_file_get_string(file.get(), group, G_KEY_FILE_DESKTOP_KEY_NAME, nullptr));
    OwnedText localized(g_key_file_get_locale_string(file.get(), group, G_KEY_FILE_DESKTOP_KEY_NAME, nullptr, nullptr));
    ApplicationFile entry;
    entry.path = path;
    auto id = baseName(path);
    id.resize(id.size() - desktopSuffix.size());
    entry.identifier = id;
    entry.displayName = localized ? localized.get() : (name ? name.get() : baseName(path));
    entry.isApplicationDescription = true;
    entry.names = {name ? std::optional<std::string>(name.get()) : std::nullopt,
        localized ? std::optional<std::string>(localized.get()) : std::nullopt};
    entry.command = execArguments(file.get());
    return entry;
}

// Whether the process has ended: gone, or a zombie nobody reaped yet.
bool hasEnded(std::int32_t pid)
{
    if (kill(pid, 0) != 0)
        return true;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() || line[close + 2] == 'Z' || line[close + 2] == 'X';
}

void startOwnSession(gpointer)
{
    setsid();
}

void rememberPid(GDesktopAppInfo*, GPid pid, gpointer data)
{
    *static_cast<std::int32_t*>(data) = static_cast<std::int32_t>(pid);
}

bool isChromiumFamily(const std::string& program)
{
    const auto name = TextTrimming::asciiLowercased(baseName(program));
    return std::any_of(chromiumFamilyPrograms.begin(), chromiumFamilyPrograms.end(),
        [&](std::string_view family) { return name.starts_with(family); });
}

// Arguments as an application command line that takes one URL: each quoted, with '%'
// escaped from the field codes.
OwnedObject<GAppInfo> commandLineInfo(const std::vector<std::string>& arguments, const std::string& name, std::string& error)
{
    std::string commandLine;
    for (const auto& argument : arguments) {
        OwnedText quoted(g_shell_quote(argument.c_str()));
        if (!commandLine.empty())
            commandLine += ' ';
        for (const char* c = quoted.get(); *c; ++c) {
            commandLine += *c;
            if (*c == '%')
                commandLine += '%';
        }
    }
    GError* failure = nullptr;
    auto* info = g_app_info_create_from_commandline(commandLine.c_str(), name.c_str(), G_APP_INFO_CREATE_SUPPORTS_URIS, &failure);
    if (!info) {
        OwnedError owned(failure);
        error = owned ? owned->message : "cannot start " + name;
    }
    return OwnedObject<GAppInfo>(info);
}

// The application info for a path: the desktop entry, or a program wrapped as a command line.
// Chromium builds its accessibility tree on Linux only when started with a switch, so its
// launches get it.
OwnedObject<GAppInfo> applicationInfo(const std::string& path, std::string& error)
{
    if (auto entry = readDesktopEntry(path)) {
        auto arguments = entry->command;
        if (!arguments.empty() && isChromiumFamily(arguments.front())) {
            arguments.insert(arguments.begin() + 1, std::string(chromiumAccessibilitySwitch));
            return commandLineInfo(arguments, baseName(path), error);
        }
        auto* info = g_desktop_app_info_new_from_filename(path.c_str());
        if (!info)
            error = "cannot read the desktop entry " + path;
        return OwnedObject<GAppInfo>(G_APP_INFO(info));
    }
    std::vector<std::string> arguments{path};
    if (isChromiumFamily(path))
        arguments.emplace_back(chromiumAccessibilitySwitch);
    return commandLineInfo(arguments, baseName(path), error);
}

} // namespace

LinuxApplicationLifecycle::LinuxApplicationLifecycle(Workspace& workspace, X11Connection* connection, ApplicationActivation* activation,
    std::vector<std::string> folders)
    : workspace_(workspace), connection_(connection), activation_(activation),
      folders_(folders.empty() ? DesktopEntryCatalog::defaultFolders() : std::move(folders))
{
}

LinuxApplicationLifecycle::~LinuxApplicationLifecycle()
{
    std::lock_guard guard(watchesLock_);
    // jthread's destructor asks each watch to stop and joins it.
    watches_.clear();
}

std::optional<std::string> LinuxApplicationLifecycle::applicationPathForIdentifier(const std::string& identifier)
{
    if (identifier.empty() || identifier.find('/') != std::string::npos)
        return std::nullopt;
    const auto id = identifier.ends_with(desktopSuffix) ? identifier : identifier + std::string(desktopSuffix);
    OwnedObject<GDesktopAppInfo> info(g_desktop_app_info_new(id.c_str()));
    if (!info)
        return std::nullopt;
    const char* file = g_desktop_app_info_get_filename(info.get());
    if (!file)
        return std::nullopt;
    return std::string(file);
}

bool LinuxApplicationLifecycle::fileExists(const std::string& path)
{
    struct stat status {};
    return !path.empty() && stat(path.c_str(), &status) == 0;
}

std::optional<std::string> LinuxApplicationLifecycle::applicationPathInFolders(const std::string& name)
{
    // A file name, never a path that could leave the folder.
    if (name.empty() || name.find('/') != std::string::npos)
        return std::nullopt;
    const auto fileName = name.ends_with(desktopSuffix) ? name : name + std::string(desktopSuffix);
    for (const auto& folder : folders_) {
        const auto path = folder + "/" + fileName;
        if (isRegularFile(path))
            return path;
    }
    return std::nullopt;
}

std::vector<ApplicationFile> LinuxApplicationLifecycle::installedApplications()
{
    std::vector<ApplicationFile> files;
    for (const auto& folder : folders_) {
        std::unique_ptr<DIR, int (*)(DIR*)> directory(opendir(folder.c_str()), closedir);
        if (!directory)
            continue;
        while (const dirent* item = readdir(directory.get())) {
            if (auto entry = readDesktopEntry(folder + "/" + item->d_name))
                files.push_back(std::move(*entry));
        }
    }
    return files;
}

std::optional<std::string> LinuxApplicationLifecycle::programOnSearchPath(const std::string& name)
{
    if (name.empty() || name.find('/') != std::string::npos)
        return std::nullopt;
    OwnedText path(g_find_program_in_path(name.c_str()));
    if (!path)
        return std::nullopt;
    return std::string(path.get());
}

ApplicationFile LinuxApplicationLifecycle::describeApplication(const std::string& path)
{
    if (auto entry = readDesktopEntry(path))
        return *entry;
    return ApplicationFile{path, baseName(path), false, std::nullopt, {}, {}};
}

std::optional<std::string> LinuxApplicationLifecycle::canonicalPath(const std::string& path)
{
    std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr), &std::free);
    if (!resolved)
        return std::nullopt;
    return std::string(resolved.get());
}

bool LinuxApplicationLifecycle::isExecutableProgram(const std::string& path)
{
    return isRegularFile(path) && access(path.c_str(), X_OK) == 0;
}

void LinuxApplicationLifecycle::launch(const std::string& applicationPath, const std::optional<std::string>& url,
    LaunchActivation activation, CompletionHandler completion)
{
    std::string error;
    auto info = applicationInfo(applicationPath, error);
    if (!info || !G_IS_DESKTOP_APP_INFO(info.get())) {
        completion(LaunchCompletion{std::nullopt, error.empty() ? "cannot start " + applicationPath : error});
        return;
    }
    OwnedObject<GAppLaunchContext> context(g_app_launch_context_new());
    // The start time 0 asks the window manager not to focus the new window (EWMH
    // _NET_WM_USER_TIME); toolkits take it from the startup id.
    if (activation == LaunchActivation::background)
        g_app_launch_context_setenv(context.get(), "DESKTOP_STARTUP_ID", "orvane-background-launch_TIME0");
    LaunchWatch watch;
    watch.file = describeApplication(applicationPath);
    watch.activation = activation;
    if (auto front = workspace_.frontmostApplication())
        watch.previousFrontmost = front->pid;
    GList* uris = nullptr;
    if (url)
        uris = g_list_append(uris, const_cast<char*>(url->c_str()));
    GError* failure = nullptr;
    const auto flags = static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL);
    const bool launched = g_desktop_app_info_launch_uris_as_manager(G_DESKTOP_APP_INFO(info.get()), uris, context.get(), flags,
        startOwnSession, nullptr, rememberPid, &watch.pid, &failure);
    g_list_free(uris);
    if (!launched) {
        OwnedError owned(failure);
        completion(LaunchCompletion{std::nullopt, owned ? std::string(owned->message) : "cannot start " + applicationPath});
        return;
    }
    std::lock_guard guard(watchesLock_);
    std::erase_if(watches_, [](std::jthread& thread) { return !thread.joinable(); });
    watches_.emplace_back([this, watch = std::move(watch), completion = std::move(completion)](std::stop_token stop) mutable {
        watchLaunch(stop, std::move(watch), completion);
    });
}

void LinuxApplicationLifecycle::watchLaunch(std::stop_token stop, LaunchWatch launch, const CompletionHandler& completion)
{
    const auto deadline = std::chrono::steady_clock::now() + launchRegistrationTimeout;
    const auto runningInstance = [&]() -> std::optional<RunningApplication> {
        if (!launch.file.identifier)
            return std::nullopt;
        for (auto& app : workspace_.runningApplications()) {
            if (!app.isTerminated && app.activationPolicy == ActivationPolicy::regular && app.bundleIdentifier == launch.file.identifier)
                return std::move(app);
        }
        return std::nullopt;
    };
    while (!stop.stop_requested()) {
        const bool processEnded = launch.pid <= 0 || hasEnded(launch.pid);
        if (!processEnded) {
            if (auto app = workspace_.applicationWithProcessIdentifier(launch.pid); app && !app->isTerminated) {
                undoFocusTheft(stop, launch);
                completion(LaunchCompletion{std::move(app), std::nullopt});
                return;
            }
        } else if (auto app = runningInstance()) {
            completion(LaunchCompletion{std::move(app), std::nullopt});
            return;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            if (processEnded) {
                completion(LaunchCompletion{});
                return;
            }
            // Started, but it shows nothing yet: the process as far as it is known.
            RunningApplication app;
            app.pid = launch.pid;
            app.localizedName = launch.file.displayName;
            app.bundleIdentifier = launch.file.identifier;
            app.executablePath = workspace_.processExecutablePath(launch.pid);
            completion(LaunchCompletion{std::move(app), std::nullopt});
            return;
        }
        std::this_thread::sleep_for(launchPollInterval);
    }
}

void LinuxApplicationLifecycle::undoFocusTheft(std::stop_token stop, const LaunchWatch& launch)
{
    if (launch.activation != LaunchActivation::background || !launch.previousFrontmost || !activation_
        || *launch.previousFrontmost == launch.pid)
        return;
    const auto launchedIsFrontmost = [&] {
        const auto front = workspace_.frontmostApplication();
        return front && front->pid == launch.pid;
    };
    // Window managers focus a window as they start to manage it, so a theft shows soon.
    auto deadline = std::chrono::steady_clock::now() + backgroundFocusWatch;
    while (!launchedIsFrontmost()) {
        if (stop.stop_requested() || std::chrono::steady_clock::now() >= deadline)
            return;
        std::this_thread::sleep_for(focusPollInterval);
    }
    activation_->activateAllWindows(*launch.previousFrontmost, std::nullopt);
    // Report the launch once the focus is back, so that the answer says where it is.
    deadline = std::chrono::steady_clock::now() + focusReturnTimeout;
    while (launchedIsFrontmost() && !stop.stop_requested() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(focusPollInterval);
}

std::vector<unsigned long> LinuxApplicationLifecycle::windowsOfProcess(std::int32_t pid)
{
    if (!connection_)
        return {};
    return connection_->use([&](Display* display, X11Connection::ErrorTrap& trap) {
        std::vector<unsigned long> owned;
        for (Window window : P::windows(display, connection_->root(), "_NET_CLIENT_LIST")) {
            if (P::cardinal(display, window, "_NET_WM_PID") == static_cast<unsigned long>(pid))
                owned.push_back(window);
        }
        (void)trap.syncedWithoutErrors();
        return owned;
    });
}

void LinuxApplicationLifecycle::terminate(std::int32_t pid)
{
    // kill() with 0 or a negative pid would signal whole process groups.
    if (pid <= 0)
        return;
    const auto windows = windowsOfProcess(pid);
    if (windows.empty()) {
        kill(pid, SIGTERM);
        return;
    }
    connection_->use([&](Display* display, X11Connection::ErrorTrap& trap) {
        for (Window window : windows) {
            XEvent event{};
            event.xclient.type = ClientMessage;
            event.xclient.window = window;
            event.xclient.message_type = P::atom(display, "_NET_CLOSE_WINDOW");
            event.xclient.format = 32;
            event.xclient.data.l[0] = CurrentTime;
            event.xclient.data.l[1] = pagerSource;
            XSendEvent(display, connection_->root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
        }
        (void)trap.syncedWithoutErrors();
    });
    // Once its windows are closed, a process that stays is told to end; one that still shows a
    // window is asking its user something and is left alone.
    const auto deadline = std::chrono::steady_clock::now() + windowCloseTimeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (hasEnded(pid))
            return;
        if (windowsOfProcess(pid).empty()) {
            kill(pid, SIGTERM);
            return;
        }
        std::this_thread::sleep_for(windowClosePollInterval);
    }
}

void LinuxApplicationLifecycle::forceTerminate(std::int32_t pid)
{
    if (pid > 0)
        kill(pid, SIGKILL);
}

} // namespace orvane
