#include "headless_desktop.hpp"

#include "launched_program.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <fstream>
#include <poll.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace orvane::testing {

namespace {

constexpr auto readinessPollInterval = std::chrono::milliseconds(25);

// Reads one line a starting service writes on a pipe (Xvfb's display number, the bus address).
std::string readLineFromPipe(int descriptor, std::chrono::milliseconds bound)
{
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return {};
        pollfd ready{descriptor, POLLIN, 0};
        if (poll(&ready, 1, static_cast<int>(left.count())) <= 0)
            continue;
        char c;
        const ssize_t count = read(descriptor, &c, 1);
        if (count <= 0)
            return line;
        if (c == '\n')
            return line;
        line.push_back(c);
    }
}

bool waitUntil(std::chrono::milliseconds bound, const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition())
            return true;
        std::this_thread::sleep_for(readinessPollInterval);
    }
    return condition();
}

const char* const busConfiguration = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:dir=@RUNTIME@</listen>
  <auth>EXTERNAL</auth>
  <servicedir>@SERVICES@</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

std::string replaced(std::string text, const std::string& placeholder, const std::string& value)
{
    for (auto at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + value.size()))
        text.replace(at, placeholder.size(), value);
    return text;
}

} // namespace

std::unique_ptr<HeadlessDesktop> HeadlessDesktop::start(const HeadlessDesktopOptions& options, std::string& error)
{
    std::unique_ptr<HeadlessDesktop> desktop(new HeadlessDesktop());
    error = desktop->startStep(options);
    if (!error.empty())
        return nullptr;
    return desktop;
}

std::string HeadlessDesktop::startStep(const HeadlessDesktopOptions& options)
{
    namespace fs = std::filesystem;
    std::string folderTemplate = (fs::temp_directory_path() / "orvane-desktop-XXXXXX").string();
    if (!mkdtemp(folderTemplate.data()))
        return std::string("cannot create the desktop folder: ") + std::strerror(errno);
    folder_ = folderTemplate;
    for (const char* sub : {"runtime", "config", "cache", "data", "home", "services"})
        fs::create_directories(folder_ + "/" + sub);
    fs::permissions(folder_ + "/runtime", fs::perms::owner_all, fs::perm_options::replace);

    // The environment: the test's own minus anything that would reach another session.
    static const char* const dropped[]
        = {"DISPLAY", "WAYLAND_DISPLAY", "NO_AT_BRIDGE", "GTK_A11Y", "GTK_MODULES", "DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS",
            "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "HOME", "SESSION_MANAGER", "XAUTHORITY"};
    for (char** entry = environ; *entry; ++entry) {
        std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        if (std::find(std::begin(dropped), std::end(dropped), name) == std::end(dropped))
            environment_.push_back(text);
    }
    environment_.push_back("XDG_RUNTIME_DIR=" + folder_ + "/runtime");
    environment_.push_back("XDG_CONFIG_HOME=" + folder_ + "/config");
    environment_.push_back("XDG_CACHE_HOME=" + folder_ + "/cache");
    environment_.push_back("XDG_DATA_HOME=" + folder_ + "/data");
    environment_.push_back("HOME=" + folder_ + "/home");

    std::string error;
    // Xvfb reports the display it picked on a pipe (-displayfd), so sessions run side by side.
    int displayPipe[2];
    if (pipe2(displayPipe, O_CLOEXEC) != 0)
        return std::string("cannot create a pipe: ") + std::strerror(errno);
    ChildOptions xvfbOptions;
    xvfbOptions.environment = environment_;
    xvfbOptions.outputFile = folder_ + "/xvfb.log";
    xvfbOptions.inheritedDescriptors = {displayPipe[1]};
    auto xvfb = ChildProcess::spawn({"Xvfb", "-displayfd", std::to_string(displayPipe[1]), "-screen", "0",
                                        std::to_string(options.width) + "x" + std::to_string(options.height) + "x24", "-nolisten", "tcp",
                                        "-noreset", "+extension", "XTEST", "+extension", "Composite", "+extension", "RANDR", "+extension",
                                        "DAMAGE"},
        xvfbOptions, error);
    close(displayPipe[1]);
    if (!xvfb) {
        close(displayPipe[0]);
        return "Xvfb: " + error;
    }
    xServerPid_ = xvfb->pid();
    services_.push_back(std::move(xvfb));
    const std::string number = readLineFromPipe(displayPipe[0], startStepBound);
    close(displayPipe[0]);
    if (number.empty())
        return "Xvfb did not report a display (see " + folder_ + "/xvfb.log)";
    display_ = ":" + number;
    environment_.push_back("DISPLAY=" + display_);

    // The bus starts after DISPLAY and the folders are set: bus-activated services inherit
    // the daemon's environment. Only the dconf and accessibility-bus services are offered.
    for (const char* service : {"ca.desrt.dconf.service", "org.a11y.Bus.service"}) {
        const fs::path source = fs::path("/usr/share/dbus-1/services") / service;
        if (fs::exists(source))
            fs::copy_file(source, folder_ + "/services/" + service, fs::copy_options::overwrite_existing);
    }
    {
        std::ofstream configuration(folder_ + "/bus.conf");
        configuration << replaced(replaced(busConfiguration, "@RUNTIME@", folder_ + "/runtime"), "@SERVICES@", folder_ + "/services");
    }
    int addressPipe[2];
    if (pipe2(addressPipe, O_CLOEXEC) != 0)
        return std::string("cannot create a pipe: ") + std::strerror(errno);
    ChildOptions busOptions;
    busOptions.environment = environment_;
    busOptions.outputFile = folder_ + "/dbus.log";
    busOptions.inheritedDescriptors = {addressPipe[1]};
    auto bus = ChildProcess::spawn({"dbus-daemon", "--nofork", "--config-file=" + folder_ + "/bus.conf",
                                       "--print-address=" + std::to_string(addressPipe[1])},
        busOptions, error);
    close(addressPipe[1]);
    if (!bus) {
        close(addressPipe[0]);
        return "dbus-daemon: " + error;
    }
    services_.push_back(std::move(bus));
    busAddress_ = readLineFromPipe(addressPipe[0], startStepBound);
    close(addressPipe[0]);
    if (busAddress_.empty())
        return "dbus-daemon did not report its address (see " + folder_ + "/dbus.log)";
    environment_.push_back("DBUS_SESSION_BUS_ADDRESS=" + busAddress_);

    if (options.windowManager) {
        auto windowManager = launch({"openbox", "--sm-disable"}, error);
        if (!windowManager)
            return "openbox: " + error;
        services_.push_back(std::move(windowManager));
        const bool ready = waitUntil(startStepBound, [this] {
            return run({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, startStepBound).output.find("window id") != std::string::npos;
        });
        if (!ready)
            return "openbox did not become ready (see " + folder_ + "/openbox.log)";
    }

    if (options.accessibility) {
        for (const auto& setting : std::vector<std::vector<std::string>>{{"org.gnome.desktop.interface", "toolkit-accessibility", "true"},
                 {"org.gnome.desktop.interface", "enable-animations", "false"}, {"org.gnome.calculator", "refresh-interval", "0"}}) {
            std::vector<std::string> command = {"gsettings", "set"};
            command.insert(command.end(), setting.begin(), setting.end());
            run(command, startStepBound);
        }
        auto launcher = launch({"/usr/libexec/at-spi-bus-launcher", "--launch-immediately", "--a11y=1"}, error);
        if (!launcher)
            return "at-spi-bus-launcher: " + error;
        services_.push_back(std::move(launcher));
        const bool ready = waitUntil(startStepBound, [this] {
            return run({"xprop", "-root", "AT_SPI_BUS"}, startStepBound).output.find("unix:") != std::string::npos;
        });
        if (!ready)
            return "the accessibility bus did not start (see " + folder_ + "/at-spi-bus-launcher.log)";
    }
    return {};
}

HeadlessDesktop::~HeadlessDesktop()
{
    while (!services_.empty())
        services_.pop_back();
    std::error_code ignored;
    if (!folder_.empty())
        std::filesystem::remove_all(folder_, ignored);
}

std::string HeadlessDesktop::variable(const std::string& name) const
{
    const std::string prefix = name + "=";
    for (const auto& entry : environment_) {
        if (entry.rfind(prefix, 0) == 0)
            return entry.substr(prefix.size());
    }
    return {};
}

std::string HeadlessDesktop::logFileOf(const std::vector<std::string>& argv) const
{
    return folder_ + "/" + LaunchedProgram::name(argv) + ".log";
}

std::unique_ptr<ChildProcess> HeadlessDesktop::launch(const std::vector<std::string>& argv, std::string& error) const
{
    ChildOptions options;
    options.environment = environment_;
    options.outputFile = logFileOf(argv);
    return ChildProcess::spawn(argv, options, error);
}

CommandResult HeadlessDesktop::run(const std::vector<std::string>& argv, std::chrono::milliseconds bound) const
{
    return runCommand(argv, environment_, bound);
}

std::unique_ptr<ChildProcess> HeadlessDesktop::launchApplication(const std::vector<std::string>& argv, const std::string& windowTitle,
    std::chrono::milliseconds bound, std::string& error) const
{
    auto process = launch(argv, error);
    if (!process) {
        error = "cannot start " + argv[0] + ": " + error;
        return nullptr;
    }
    if (!waitForWindow(windowTitle, bound)) {
        error = "no window '" + windowTitle + "' appeared";
        return nullptr;
    }
    return process;
}

std::vector<std::string> HeadlessDesktop::chromiumCommand(const std::string& url, const std::string& profile) const
{
    return {"chromium", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
        "--disable-component-update", "--disable-sync", "--force-renderer-accessibility", "--password-store=basic",
        "--user-data-dir=" + folder_ + "/" + profile + "-profile", url};
}

void HeadlessDesktop::useInThisProcess() const
{
    setenv("DISPLAY", display_.c_str(), 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", busAddress_.c_str(), 1);
}

std::optional<std::string> HeadlessDesktop::windowTitled(const std::string& title) const
{
    const auto list = run({"xprop", "-root", "_NET_CLIENT_LIST"}).output;
    for (auto at = list.find("0x"); at != std::string::npos; at = list.find("0x", at + 2)) {
        const std::string window = list.substr(at, list.find_first_of(", \n", at) - at);
        // xprop answers in the order asked: the names, then the pid, which the title is not matched against.
        auto properties = run({"xprop", "-id", window, "_NET_WM_NAME", "WM_NAME", "_NET_WM_PID"}).output;
        if (properties.substr(0, properties.find("_NET_WM_PID")).find(title) != std::string::npos)
            return properties;
    }
    return std::nullopt;
}

bool HeadlessDesktop::waitForWindow(const std::string& title, std::chrono::milliseconds bound) const
{
    return waitUntil(bound, [&] { return windowTitled(title).has_value(); });
}

std::optional<std::uint64_t> HeadlessDesktop::activeWindow() const
{
    const auto output = run({"xprop", "-root", "_NET_ACTIVE_WINDOW"}).output;
    const auto at = output.find("0x");
    return at == std::string::npos ? std::nullopt : std::optional(std::stoull(output.substr(at), nullptr, 16));
}

pid_t HeadlessDesktop::windowOwnerPid(const std::string& title) const
{
    const auto properties = windowTitled(title);
    const auto pid = properties ? properties->find("_NET_WM_PID(CARDINAL) = ") : std::string::npos;
    return pid == std::string::npos ? 0 : static_cast<pid_t>(std::stol(properties->substr(pid + 24)));
}

} // namespace orvane::testing
