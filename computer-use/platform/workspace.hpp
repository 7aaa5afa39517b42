#pragma once
// The workspace: the running applications of the desktop and the processes behind them. The
// records are copies taken at the time of the call. Calls never throw; an unknown value is
// absent. Implementations are safe to call from any thread.
//
// Launching, activating and terminating applications join this interface with the app
// lifecycle methods.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

enum class ActivationPolicy {
    // An ordinary application with windows of its own.
    regular,
    // A helper with no normal window (panels, tray applets).
    accessory,
    // A background process that never shows a window.
    prohibited,
};

struct RunningApplication {
    std::int32_t pid = 0;
    std::optional<std::string> localizedName{};
    std::optional<std::string> bundleIdentifier{};
    std::optional<std::string> executablePath{};
    ActivationPolicy activationPolicy = ActivationPolicy::regular;
    bool isActive = false;
    bool isTerminated = false;
    bool operator==(const RunningApplication&) const = default;
};

class Workspace {
public:
    virtual ~Workspace() = default;

    // Every running application known to the desktop, in the workspace's own order.
    virtual std::vector<RunningApplication> runningApplications() = 0;
    // The application with that pid whatever its activation policy; absent when none.
    virtual std::optional<RunningApplication> applicationWithProcessIdentifier(std::int32_t pid) = 0;
    virtual std::optional<RunningApplication> frontmostApplication() = 0;
    // Whether the process exists and may be signalled (kill(pid, 0)).
    virtual bool processExists(std::int32_t pid) = 0;
    // The executable of any process, application or not (proc_pidpath).
    virtual std::optional<std::string> processExecutablePath(std::int32_t pid) = 0;
};

} // namespace orvane
