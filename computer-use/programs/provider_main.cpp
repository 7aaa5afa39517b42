// orvane-computer-use-macos: the computer-use provider. The first argument selects the
// mode: the agent socket server, the permission window, or a permission report.

#include "provider/agent_runtime.hpp"
#include "provider/permission_report.hpp"
#include "provider/provider.hpp"
// The X11 headers last: Xlib's macros (None, Bool, Status) break headers included after them.
#include "core/protocol/blocking_async.hpp"
#include "core/protocol/command_line.hpp"
#include "core/perception/vision_perception.hpp"
#include "linux/permissions/linux_desktop_wording.hpp"
#include "linux/atspi/atspi_accessibility.hpp"
#include "linux/x11/ewmh_window_server.hpp"
#include "linux/runtime/glib_main_loop.hpp"
#include "linux/onboarding/gtk_permission_runtime.hpp"
#include "linux/apps/linux_application_lifecycle.hpp"
#include "linux/perception/library_image_codec.hpp"
#include "linux/permissions/linux_permissions.hpp"
#include "linux/apps/linux_workspace.hpp"
#include "linux/runtime/system_clock.hpp"
#include "linux/perception/tesseract_text_recognizer.hpp"
#include "linux/x11/x11_connection.hpp"
#include "linux/x11/x11_cursor_overlay.hpp"
#include "linux/x11/x11_event_poster.hpp"
#include "linux/x11/x11_pasteboard.hpp"
#include "linux/x11/x11_screen_capture.hpp"

#include <csignal>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace {

using namespace orvane;

// A token file is a line of text; anything longer (a device that never ends, a mistaken path)
// reads as no token.
constexpr std::size_t maxTokenFileBytes = 64 * 1024;

std::optional<std::string> readTokenFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::string contents(maxTokenFileBytes + 1, '\0');
    file.read(contents.data(), static_cast<std::streamsize>(contents.size()));
    if (file.bad() || static_cast<std::size_t>(file.gcount()) > maxTokenFileBytes)
        return std::nullopt;
    contents.resize(static_cast<std::size_t>(file.gcount()));
    return contents;
}

void writeDiagnostic(std::string_view line)
{
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

// Ends after everything declared later (the provider and the runtime) and before everything
// declared earlier (the services): a screen capture that outlived its bound may still be using
// the services. When one is still running after the wait, the process ends where it stands.
class CapturesEnded {
public:
    CapturesEnded() = default;
    CapturesEnded(const CapturesEnded&) = delete;
    CapturesEnded& operator=(const CapturesEnded&) = delete;
    ~CapturesEnded()
    {
        if (BlockingAsync::waitUntilNoneRuns(BlockingAsync::endingWait))
            return;
        writeDiagnostic("orvane-computer-use-macos: a screen capture still runs; ending without taking the services down\n");
        std::_Exit(0);
    }
};

int runAgent(const CommandLine::AgentMode& mode)
{
    GLibMainLoop mainLoop;
    LinuxWorkspace workspace;
    // Window services need the X display; without one the window methods say they are unavailable.
    // The window server and capture share one connection; the event poster and the pasteboard
    // each own their own (the pasteboard's belongs to its owner thread).
    const auto x11 = X11Connection::open();
    std::optional<X11ScreenCapture> screenCapture;
    std::optional<EwmhWindowServer> windowServer;
    std::unique_ptr<X11EventPoster> events;
    std::unique_ptr<X11Pasteboard> pasteboard;
    std::optional<LinuxApplicationLifecycle> lifecycle;
    if (x11) {
        // A lost X server leaves the provider answering: the methods that need the display say
        // it is gone, the others answer as before, and the owner still ends the session.
        x11->surviveServerLoss();
        screenCapture.emplace(*x11);
        windowServer.emplace(*x11);
        events = X11EventPoster::create();
        pasteboard = X11Pasteboard::create();
        if (!events)
            writeDiagnostic("orvane-computer-use-macos: the X display has no XTest; input actions are unavailable\n");
        if (!pasteboard)
            writeDiagnostic("orvane-computer-use-macos: the X display has no XFixes; the pasteboard is unavailable\n");
    }
    SystemClock clock;
    // ORVANE_STEP_TRACE=1 writes the time of each request's steps to standard error; a request
    // with "trace": true gets its steps in its answer. The accessibility backend counts its D-Bus
    // calls on it.
    const char* traceVariable = std::getenv("ORVANE_STEP_TRACE");
    const bool writeSteps = traceVariable && *traceVariable && std::string_view(traceVariable) != "0";
    StepTrace stepTrace(&clock, writeSteps ? StepTrace::Writer([](const std::string& line) { writeDiagnostic(line); }) : StepTrace::Writer{});
    AtspiAccessibility accessibility(AtspiAccessibility::PrefetchMode::enabled, windowServer ? &*windowServer : nullptr,
        windowServer ? &*windowServer : nullptr, &stepTrace);
    ProviderEnvironment environment{"linux"};
    environment.workspace = &workspace;
    environment.accessibility = &accessibility;
    environment.selfPid = static_cast<std::int32_t>(getpid());

    LinuxPermissions permissions;
    LibraryImageCodec imageCodec;
    TesseractTextRecognizer recognizer;
    VisionPerception::Runner perception(recognizer, imageCodec, clock);
    std::unique_ptr<X11CursorOverlay> overlay;
    if (x11) {
        environment.displayServer = "x11";
        environment.desktop = DesktopServices{&*windowServer, &accessibility, &*windowServer, &*screenCapture, &imageCodec, &permissions,
            &workspace, &clock, {}};
        environment.desktop.wording = &linuxDesktopWording();
        environment.desktop.events = events.get();
        environment.desktop.pasteboard = pasteboard.get();
        environment.desktop.mainLoop = &mainLoop;
        lifecycle.emplace(workspace, x11.get(), &*windowServer);
        environment.desktop.lifecycle = &*lifecycle;
        // The overlay draws on the main loop through a connection of its own, so it never waits
        // for the shared connection's lock; root captures leave its window out.
        overlay = X11CursorOverlay::create(mainLoop, clock);
        if (overlay) {
            screenCapture->leaveOut(overlay->windowId());
            environment.desktop.overlay = overlay.get();
        } else {
            writeDiagnostic("orvane-computer-use-macos: the X display has no 32-bit visual or no XShape; the cursor overlay is unavailable\n");
        }
    } else {
        writeDiagnostic("orvane-computer-use-macos: cannot open the X display; window methods are unavailable\n");
    }
    environment.perception = &perception;
    environment.desktop.stepTrace = &stepTrace;

    const CapturesEnded capturesEnded;
    Provider provider(std::move(environment));
    AgentRuntimeHooks hooks;
    hooks.writeDiagnostic = writeDiagnostic;
    if (overlay)
        hooks.hideOverlay = [&overlay] { overlay->hideNow(); };
    // The runtime starts the warm-up half a second after the listener, once the socket is up.
    hooks.warmUpRecognition = [&perception] { perception.warmUpAsync(); };
    AgentRuntime runtime(mode.socketPath, mode.token, mainLoop, provider, std::move(hooks));
    mainLoop.post([&runtime] { runtime.applicationDidFinishLaunching(); });
    mainLoop.run();
    // The runtime goes first, while everything its requests use still stands: its listener
    // shuts every connection down and joins their threads. A request that is running finishes
    // within its own named waits (the longest single one is the launch's 15 s,
    // AppLifecycleMethods::launchTimeoutSeconds) and its answer is dropped; nothing else is
    // handled. The services go after it, last declared first, once no screen capture runs
    // (CapturesEnded).
    return 0;
}

std::string providerExecutablePath()
{
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : path.string();
}

int runPermissionWindow(const CommandLine::PermissionWindowMode& mode)
{
    LinuxPermissions permissions;
    PermissionRuntimeHooks hooks;
    hooks.probe = [&permissions] { return PermissionReport::permissionStatusSnapshotSettled(permissions); };
    hooks.writeDiagnostic = writeDiagnostic;
    hooks.providerExecutablePath = providerExecutablePath();
    return runPermissionCheck(mode.initialPermission, hooks);
}

int run(const CommandLine::Mode& mode)
{
    struct Visitor {
        int operator()(const CommandLine::Refusal& refusal) const
        {
            writeDiagnostic(refusal.message);
            return refusal.exitCode;
        }
        int operator()(const CommandLine::AgentMode& agent) const { return runAgent(agent); }
        int operator()(const CommandLine::PermissionWindowMode& window) const { return runPermissionWindow(window); }
        int operator()(const CommandLine::PermissionStatusMode&) const
        {
            LinuxPermissions permissions;
            return PermissionReport::printPermissionStatus(permissions);
        }
        int operator()(const CommandLine::PermissionStatusFileMode& file) const
        {
            LinuxPermissions permissions;
            return PermissionReport::writePermissionStatus(permissions, file.path);
        }
    };
    return std::visit(Visitor{}, mode);
}

} // namespace

int main(int argc, char** argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    return run(CommandLine::parse(arguments, readTokenFile));
}
