#include "linux_backends.hpp"

#include "core/snapshot/tree_renderer.hpp"
#include "linux/runtime/glib_main_loop.hpp"
#include "linux/x11/x11_event_poster.hpp"
#include "linux/x11/x11_pasteboard.hpp"
#include "linux/x11/x11_screen_capture.hpp"
// The X11 headers last: Xlib's macros (None, Bool, Status) break headers included after them.
#include "linux/x11/ewmh_window_server.hpp"
#include "linux/x11/x11_connection.hpp"

#include <algorithm>

namespace orvane::testing {

std::string RenderedLines::joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& line : lines)
        text += line + "\n";
    return text;
}

bool RenderedLines::hasLine(const std::vector<std::string>& lines, const std::string& fragment)
{
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) { return line.find(fragment) != std::string::npos; });
}

std::unique_ptr<LinuxBackends> LinuxBackends::open(const HeadlessDesktop& desktop, const LinuxBackendsOptions& options, std::string& error)
{
    const auto wants = [&](LinuxBackendsOptions::Part part) {
        return std::find(options.parts.begin(), options.parts.end(), part) != options.parts.end();
    };
    desktop.useInThisProcess();
    std::unique_ptr<LinuxBackends> backends(new LinuxBackends);
    backends->x11_ = X11Connection::open();
    if (!backends->x11_) {
        error = "cannot open the X display " + desktop.display();
        return nullptr;
    }
    backends->windowServer_ = std::make_unique<EwmhWindowServer>(*backends->x11_);
    if (wants(LinuxBackendsOptions::Part::capture))
        backends->capture_ = std::make_unique<X11ScreenCapture>(*backends->x11_);
    if (wants(LinuxBackendsOptions::Part::input) && !(backends->input_ = X11EventPoster::create())) {
        error = "cannot open the X input poster on " + desktop.display();
        return nullptr;
    }
    if (wants(LinuxBackendsOptions::Part::pasteboard) && !(backends->pasteboard_ = X11Pasteboard::create())) {
        error = "cannot open the pasteboard on " + desktop.display();
        return nullptr;
    }
    auto* windows = options.accessibilityWindows == LinuxBackendsOptions::WindowServing::numbersAndActivation ? backends->windowServer_.get()
                                                                                                              : nullptr;
    backends->accessibility_ = std::make_unique<AtspiAccessibility>(options.prefetchMode, windows, windows);
    if (wants(LinuxBackendsOptions::Part::mainLoop)) {
        backends->mainLoop_ = std::make_unique<GLibMainLoop>();
        backends->loopThread_ = std::thread([loop = backends->mainLoop_.get()] { loop->run(); });
    }
    return backends;
}

LinuxBackends::~LinuxBackends()
{
    if (mainLoop_) {
        mainLoop_->quit();
        loopThread_.join();
    }
    accessibility_.reset();
    mainLoop_.reset();
    pasteboard_.reset();
    input_.reset();
    capture_.reset();
    windowServer_.reset();
    x11_.reset();
}

ElementList LinuxBackends::windowsOf(pid_t pid)
{
    const auto windows = accessibility_->copyAttributeValue(accessibility_->applicationElement(pid), "AXWindows");
    const auto* list = windows.value ? std::get_if<ElementList>(&*windows.value) : nullptr;
    return list ? *list : ElementList{};
}

std::vector<std::string> LinuxBackends::render(const Element& window)
{
    TreeRenderer renderer(*accessibility_, Rect{}, std::nullopt, false);
    renderer.renderWindow(window);
    return renderer.lines();
}

} // namespace orvane::testing
