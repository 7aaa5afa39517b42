#pragma once
// The workspace on a Linux X11 desktop. Running applications are the processes owning
// managed windows (_NET_CLIENT_LIST, regular when they have a normal or dialog window) plus
// the AT-SPI applications without a window (accessory); names and bundle ids come from the
// matching .desktop entry (bundle id = desktop id), else the AT-SPI name, else
// /proc/PID/comm; executables from /proc/PID/exe; active = owns _NET_ACTIVE_WINDOW. A zombie
// process does not exist any more.
//
// Safe to call from any thread: the workspace's own X connection is used under its lock. When
// the X server goes away the process goes on and the workspace lists no managed windows (the
// accessibility applications without a window remain).

#include "linux/atspi/accessibility_application.hpp"
#include "linux/apps/desktop_entry_catalog.hpp"
#include "platform/workspace.hpp"
#include "linux/x11/x11_connection.hpp"
#include "linux/x11/x11_window_properties.hpp"

#include <functional>
#include <memory>

namespace orvane {

class LinuxWorkspace final : public Workspace {
public:
    using AccessibilityApplicationLister = std::function<std::vector<AccessibilityApplication>()>;

    // `accessibilityApplications` may be empty (no AT-SPI applications are added).
    explicit LinuxWorkspace(AccessibilityApplicationLister accessibilityApplications = {});

    std::vector<RunningApplication> runningApplications() override;
    std::optional<RunningApplication> applicationWithProcessIdentifier(std::int32_t pid) override;
    std::optional<RunningApplication> frontmostApplication() override;
    bool processExists(std::int32_t pid) override;
    std::optional<std::string> processExecutablePath(std::int32_t pid) override;

private:
    struct ManagedWindow {
        Window window = 0;
        std::int32_t pid = 0;
        bool isNormal = false;
        X11WindowProperties::ClassHint classHint;
    };
    std::vector<ManagedWindow> managedWindows(std::optional<std::int32_t>& activePid);
    // The connection's lock is held.
    void readManagedWindows(Display* display, std::vector<ManagedWindow>& windows, std::optional<std::int32_t>& activePid);
    RunningApplication describe(std::int32_t pid, const X11WindowProperties::ClassHint& classHint, const std::string& fallbackName);
    // The running applications, or only the one with process `only`: describing one reads its
    // process and matches its desktop entry, which is not done for the others then.
    std::vector<RunningApplication> applications(std::optional<std::int32_t> only);

    AccessibilityApplicationLister accessibilityApplications_;
    DesktopEntryCatalog catalog_;
    // Null without a display. It survives the loss of its server: the windows then read as none.
    std::unique_ptr<X11Connection> connection_;
};

} // namespace orvane
