#pragma once
// A private headless desktop for end-to-end tests and the demo: its own folders, an Xvfb
// display, a private D-Bus session bus, an EWMH window manager (openbox) and the AT-SPI
// bus with toolkit accessibility switched on. Sessions are independent of each other and
// of the machine's own; each owns every process it starts and ends them all when destroyed.

#include "child_process.hpp"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace orvane::testing {

struct HeadlessDesktopOptions {
    int width = 1280;
    int height = 800;
    bool windowManager = true;
    bool accessibility = true;
};

class HeadlessDesktop {
public:
    static constexpr auto startStepBound = std::chrono::milliseconds(15000);

    // Absent with `error` saying which step failed.
    [[nodiscard]] static std::unique_ptr<HeadlessDesktop> start(const HeadlessDesktopOptions& options, std::string& error);
    ~HeadlessDesktop();
    HeadlessDesktop(const HeadlessDesktop&) = delete;
    HeadlessDesktop& operator=(const HeadlessDesktop&) = delete;

    // ":N"
    const std::string& display() const { return display_; }
    const std::string& sessionBusAddress() const { return busAddress_; }
    const std::string& folder() const { return folder_; }
    // The environment of programs on this desktop ("KEY=VALUE").
    const std::vector<std::string>& environment() const { return environment_; }
    // The value of one variable of environment().
    std::string variable(const std::string& name) const;

    // Starts a program on this desktop; its output goes to logFileOf(argv).
    [[nodiscard]] std::unique_ptr<ChildProcess> launch(const std::vector<std::string>& argv, std::string& error) const;
    // The log in folder() of a program launched with `argv`, named after the program (the one
    // `env` runs, for "env NAME=VALUE… program").
    std::string logFileOf(const std::vector<std::string>& argv) const;
    // Runs a program on this desktop to its end.
    CommandResult run(const std::vector<std::string>& argv, std::chrono::milliseconds bound = std::chrono::milliseconds(20000)) const;

    // Starts an application and waits until its window (title containing `windowTitle`)
    // appears; absent with `error` set when it cannot start or shows no window in time.
    [[nodiscard]] std::unique_ptr<ChildProcess> launchApplication(const std::vector<std::string>& argv, const std::string& windowTitle,
        std::chrono::milliseconds bound, std::string& error) const;
    // Chromium opening `url` with its accessibility tree built (it builds none on Linux without
    // the switch) and a fresh profile in folder(). Browsers with different profiles are separate
    // processes; one with the profile of a running browser opens its window in that browser.
    std::vector<std::string> chromiumCommand(const std::string& url, const std::string& profile = "chromium") const;
    // The process id of the desktop's X server, for tests that take it away from its clients.
    pid_t xServerPid() const { return xServerPid_; }
    // Points this process's own X and D-Bus clients at this desktop, for backends tested in
    // the test process itself.
    void useInThisProcess() const;

    // Waits until a managed top-level window whose title contains `title` exists.
    bool waitForWindow(const std::string& title, std::chrono::milliseconds bound) const;
    // The pid of the process owning the managed window whose title contains `title` (some
    // programs are started through a launcher that is not the window's owner); 0 when none does.
    pid_t windowOwnerPid(const std::string& title) const;
    // The window the window manager has made active (_NET_ACTIVE_WINDOW), as another client of
    // the display reads it; absent when none is.
    std::optional<std::uint64_t> activeWindow() const;

private:
    HeadlessDesktop() = default;
    std::string startStep(const HeadlessDesktopOptions& options);
    // The title and owner properties (xprop's text) of the first managed window whose title
    // contains `title`.
    std::optional<std::string> windowTitled(const std::string& title) const;

    std::string folder_;
    std::string display_;
    std::string busAddress_;
    std::vector<std::string> environment_;
    pid_t xServerPid_ = 0;
    // Ended in reverse order of starting.
    std::vector<std::unique_ptr<ChildProcess>> services_;
};

} // namespace orvane::testing
