#include "linux/apps/linux_workspace.hpp"

#include "core/support/text_trimming.hpp"
#include "linux/x11/x11_window_batch.hpp"

#include <X11/Xatom.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <fstream>
#include <map>
#include <sstream>
#include <unistd.h>

namespace orvane {

namespace {

namespace P = X11WindowProperties;

std::string readFirstLine(const std::string& path)
{
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

std::string processName(std::int32_t pid)
{
    return TextTrimming::trimmedWhitespaceAndNewlines(readFirstLine("/proc/" + std::to_string(pid) + "/comm"));
}

// A zombie or a vanished process has terminated.
bool isTerminatedProcess(std::int32_t pid)
{
    const auto stat = readFirstLine("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size())
        return true;
    const char state = stat[close + 2];
    return state == 'Z' || state == 'X';
}

std::string baseName(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

LinuxWorkspace::LinuxWorkspace(AccessibilityApplicationLister accessibilityApplications)
    : accessibilityApplications_(std::move(accessibilityApplications)), connection_(X11Connection::open())
{
    if (connection_)
        connection_->surviveServerLoss();
}

std::vector<LinuxWorkspace::ManagedWindow> LinuxWorkspace::managedWindows(std::optional<std::int32_t>& activePid)
{
    std::vector<ManagedWindow> windows;
    if (!connection_ || connection_->lost())
        return windows;
    connection_->use([&](Display* display, X11Connection::ErrorTrap&) { readManagedWindows(display, windows, activePid); });
    return windows;
}

void LinuxWorkspace::readManagedWindows(Display* display, std::vector<ManagedWindow>& windows, std::optional<std::int32_t>& activePid)
{
    const Window root = DefaultRootWindow(display);
    const Atom normal = P::atom(display, "_NET_WM_WINDOW_TYPE_NORMAL");
    const Atom dialog = P::atom(display, "_NET_WM_WINDOW_TYPE_DIALOG");
    const Atom pidProperty = P::atom(display, "_NET_WM_PID");
    const auto clients = P::windows(display, root, "_NET_CLIENT_LIST");
    const auto active = P::windows(display, root, "_NET_ACTIVE_WINDOW");
    // Every window's reads are sent together: one round trip for the whole list.
    struct Asked {
        X11WindowBatch::Ticket pid, types, wmClass;
    };
    X11WindowBatch batch(display);
    std::vector<Asked> asked;
    asked.reserve(clients.size());
    const Atom typeProperty = P::atom(display, "_NET_WM_WINDOW_TYPE");
    for (const Window window : clients)
        asked.push_back({batch.property(window, pidProperty), batch.property(window, typeProperty), batch.property(window, XA_WM_CLASS)});
    const bool hasActive = !active.empty() && active.front() != None;
    const auto activeWindowPid = hasActive ? batch.property(active.front(), pidProperty) : X11WindowBatch::Ticket{};
    batch.collect();
    for (std::size_t index = 0; index < clients.size(); ++index) {
        const auto pid = batch.cardinal(asked[index].pid);
        if (!pid || *pid == 0 || *pid > static_cast<unsigned long>(INT32_MAX))
            continue;
        const auto types = batch.longs(asked[index].types, XA_ATOM);
        // A window without a type is a normal one (EWMH).
        const bool isNormal = types.empty() || std::find(types.begin(), types.end(), normal) != types.end()
            || std::find(types.begin(), types.end(), dialog) != types.end();
        const auto classHint = batch.classHint(asked[index].wmClass).value_or(P::ClassHint{});
        windows.push_back({clients[index], static_cast<std::int32_t>(*pid), isNormal, classHint});
    }
    if (hasActive) {
        if (auto pid = batch.cardinal(activeWindowPid))
            activePid = static_cast<std::int32_t>(*pid);
    }
}

RunningApplication LinuxWorkspace::describe(std::int32_t pid, const P::ClassHint& classHint, const std::string& fallbackName)
{
    RunningApplication app;
    app.pid = pid;
    app.executablePath = processExecutablePath(pid);
    const auto executableName = app.executablePath ? baseName(*app.executablePath) : processName(pid);
    if (auto entry = catalog_.match(classHint.instance, classHint.className, executableName)) {
        app.localizedName = entry->name;
        app.bundleIdentifier = entry->id;
    } else if (!fallbackName.empty()) {
        app.localizedName = fallbackName;
    } else {
        app.localizedName = processName(pid);
    }
    app.isTerminated = isTerminatedProcess(pid);
    return app;
}

std::vector<RunningApplication> LinuxWorkspace::runningApplications()
{
    return applications(std::nullopt);
}

std::vector<RunningApplication> LinuxWorkspace::applications(std::optional<std::int32_t> only)
{
    const auto wanted = [&only](std::int32_t pid) { return !only || *only == pid; };
    std::optional<std::int32_t> activePid;
    const auto windows = managedWindows(activePid);
    std::vector<AccessibilityApplication> accessible;
    if (accessibilityApplications_)
        accessible = accessibilityApplications_();
    std::map<std::int32_t, std::string> accessibleNames;
    for (const auto& application : accessible)
        accessibleNames.emplace(application.pid, application.name);

    std::vector<RunningApplication> applications;
    std::map<std::int32_t, std::size_t> positions;
    for (const auto& window : windows) {
        if (!wanted(window.pid))
            continue;
        auto known = positions.find(window.pid);
        if (known != positions.end()) {
            if (window.isNormal)
                applications[known->second].activationPolicy = ActivationPolicy::regular;
            continue;
        }
        auto app = describe(window.pid, window.classHint, accessibleNames.contains(window.pid) ? accessibleNames[window.pid] : "");
        app.activationPolicy = window.isNormal ? ActivationPolicy::regular : ActivationPolicy::accessory;
        app.isActive = activePid == window.pid;
        positions[window.pid] = applications.size();
        applications.push_back(std::move(app));
    }
    for (const auto& application : accessible) {
        if (application.pid <= 0 || positions.contains(application.pid) || !wanted(application.pid))
            continue;
        auto app = describe(application.pid, {}, application.name);
        app.activationPolicy = ActivationPolicy::accessory;
        positions[application.pid] = applications.size();
        applications.push_back(std::move(app));
    }
    return applications;
}

std::optional<RunningApplication> LinuxWorkspace::applicationWithProcessIdentifier(std::int32_t pid)
{
    auto found = applications(pid);
    if (found.empty())
        return std::nullopt;
    return std::move(found.front());
}

std::optional<RunningApplication> LinuxWorkspace::frontmostApplication()
{
    for (auto& app : runningApplications()) {
        if (app.isActive)
            return std::move(app);
    }
    return std::nullopt;
}

bool LinuxWorkspace::processExists(std::int32_t pid)
{
    // A zombie can still be signalled but has ended; its parent may take a while to reap it.
    return pid > 0 && kill(pid, 0) == 0 && !isTerminatedProcess(pid);
}

std::optional<std::string> LinuxWorkspace::processExecutablePath(std::int32_t pid)
{
    if (pid <= 0)
        return std::nullopt;
    char buffer[PATH_MAX];
    const auto link = "/proc/" + std::to_string(pid) + "/exe";
    const ssize_t length = readlink(link.c_str(), buffer, sizeof buffer - 1);
    if (length <= 0)
        return std::nullopt;
    std::string path(buffer, static_cast<std::size_t>(length));
    // The kernel marks an executable replaced on disk (an upgrade) this way.
    constexpr std::string_view deletedSuffix = " (deleted)";
    if (path.ends_with(deletedSuffix))
        path.resize(path.size() - deletedSuffix.size());
    return path;
}

} // namespace orvane
