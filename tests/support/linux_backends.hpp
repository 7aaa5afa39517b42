#pragma once
// The Linux backends of the provider opened in the test process itself, on a suite's headless
// desktop, for suites that test them directly: the X connection and the EWMH window server, the
// AT-SPI backend, and on request the X input poster, the pasteboard, the screen capture and a GLib
// main loop on a thread of its own (where AT-SPI's focus events arrive, as in the provider).
//
// One owner: the fixture opens them in that order and ends them in reverse. The backends keep
// their own thread rules; the fixture adds none. The X backends are only declared here (Xlib's
// macros break headers included after them): a suite includes the headers of those it uses.

#include "support/headless_desktop.hpp"

#include "linux/atspi/atspi_accessibility.hpp"

#include <memory>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace orvane {
class EwmhWindowServer;
class GLibMainLoop;
class X11Connection;
class X11EventPoster;
class X11Pasteboard;
class X11ScreenCapture;
} // namespace orvane

namespace orvane::testing {

// Rendered lines as the suites read them.
namespace RenderedLines {
// One line feed after each line.
std::string joined(const std::vector<std::string>& lines);
// Some line holds `fragment`.
bool hasLine(const std::vector<std::string>& lines, const std::string& fragment);
} // namespace RenderedLines

// What a suite asks of the fixture besides the X connection, the window server and the AT-SPI
// backend.
struct LinuxBackendsOptions {
    AtspiAccessibility::PrefetchMode prefetchMode = AtspiAccessibility::PrefetchMode::enabled;
    enum class WindowServing { none, numbersAndActivation };
    // The AT-SPI backend matches windows to their X windows through the window server and raises
    // them through it.
    WindowServing accessibilityWindows = WindowServing::none;
    enum class Part { input, pasteboard, capture, mainLoop };
    std::vector<Part> parts = {};
};

class LinuxBackends {
public:
    // Points this process at `desktop` and opens the backends; null with `error` set.
    [[nodiscard]] static std::unique_ptr<LinuxBackends> open(const HeadlessDesktop& desktop, const LinuxBackendsOptions& options,
        std::string& error);
    ~LinuxBackends();
    LinuxBackends(const LinuxBackends&) = delete;
    LinuxBackends& operator=(const LinuxBackends&) = delete;

    X11Connection& x11() { return *x11_; }
    EwmhWindowServer& windowServer() { return *windowServer_; }
    AtspiAccessibility& accessibility() { return *accessibility_; }
    // The parts asked for in the options.
    X11EventPoster& input() { return *input_; }
    X11Pasteboard& pasteboard() { return *pasteboard_; }
    X11ScreenCapture& capture() { return *capture_; }

    // The windows the AT-SPI backend reads for the application of `pid`; empty when it has none.
    ElementList windowsOf(pid_t pid);
    // The rendered lines of `window` as the provider renders a window (no bounds, no focus).
    std::vector<std::string> render(const Element& window);

private:
    LinuxBackends() = default;

    std::unique_ptr<X11Connection> x11_;
    std::unique_ptr<EwmhWindowServer> windowServer_;
    std::unique_ptr<X11ScreenCapture> capture_;
    std::unique_ptr<X11EventPoster> input_;
    std::unique_ptr<X11Pasteboard> pasteboard_;
    std::unique_ptr<AtspiAccessibility> accessibility_;
    std::unique_ptr<GLibMainLoop> mainLoop_;
    std::thread loopThread_;
};

} // namespace orvane::testing
