#include "chromium_test_window.hpp"

#include <cstdio>
#include <thread>

namespace orvane {

namespace {

using namespace std::chrono_literals;

constexpr auto windowPollInterval = 100ms;

} // namespace

std::unique_ptr<ChromiumTestWindow> ChromiumTestWindow::open(const std::string& pagePath, std::optional<Size> clientSize)
{
    std::string error;
    auto window = start(pagePath, clientSize, error);
    if (!window)
        std::fprintf(stderr, "%s\n", error.c_str());
    return window;
}

std::unique_ptr<ChromiumTestWindow> ChromiumTestWindow::start(const std::string& pagePath, std::optional<Size> clientSize, std::string& error)
{
    std::unique_ptr<ChromiumTestWindow> window(new ChromiumTestWindow);
    testing::HeadlessDesktopOptions options;
    if (clientSize) {
        options.width = static_cast<int>(clientSize->width) + screenMarginPixels;
        options.height = static_cast<int>(clientSize->height) + screenMarginPixels;
    }
    window->desktop_ = testing::HeadlessDesktop::start(options, error);
    if (!window->desktop_) {
        error = "cannot start the headless desktop: " + error;
        return nullptr;
    }
    window->desktop_->useInThisProcess();
    window->connection_ = X11Connection::open();
    if (!window->connection_) {
        error = "cannot open the display " + window->desktop_->display();
        return nullptr;
    }
    // Made before Chromium starts, so that its window is redirected from the first.
    window->capture_ = std::make_unique<X11ScreenCapture>(*window->connection_);
    window->windows_ = std::make_unique<EwmhWindowServer>(*window->connection_);
    window->browser_
        = window->desktop_->launchApplication(window->desktop_->chromiumCommand("file://" + pagePath), windowTitle, windowBound, error);
    if (!window->browser_)
        return nullptr;
    if (!window->waitForBounds([](const Rect&) { return true; })) {
        error = "the window list never showed the test page";
        return nullptr;
    }
    if (clientSize && !window->resize(*clientSize)) {
        error = "the test page's window did not take the size " + std::to_string(static_cast<int>(clientSize->width)) + "x"
            + std::to_string(static_cast<int>(clientSize->height));
        return nullptr;
    }
    std::this_thread::sleep_for(paintSettleDelay);
    return window;
}

bool ChromiumTestWindow::waitForBounds(const std::function<bool(const Rect&)>& accept)
{
    const auto deadline = std::chrono::steady_clock::now() + windowBound;
    do {
        for (const auto& entry : windows_->windowList(WindowListOption::onScreenOnly).value_or(std::vector<WindowServerEntry>{})) {
            if (entry.number && entry.bounds && entry.title && entry.title->find(windowTitle) != std::string::npos && accept(*entry.bounds)) {
                windowId_ = *entry.number;
                bounds_ = *entry.bounds;
                return true;
            }
        }
        std::this_thread::sleep_for(windowPollInterval);
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

bool ChromiumTestWindow::resize(Size clientSize)
{
    // The window manager applies the request to the client window; the frame grows around it.
    connection_->use([&](Display* display, X11Connection::ErrorTrap& trap) {
        XMoveResizeWindow(display, windowId_, 0, 0, static_cast<unsigned>(clientSize.width), static_cast<unsigned>(clientSize.height));
        return trap.syncedWithoutErrors();
    });
    return waitForBounds([&](const Rect& bounds) { return bounds.size == clientSize; });
}

std::optional<CapturedImage> ChromiumTestWindow::captureWindow(std::stop_token stop)
{
    return capture_->captureWindow(windowId_, bounds_, static_cast<int>(bounds_.size.width), static_cast<int>(bounds_.size.height),
        std::move(stop));
}

ChromiumTestWindow::~ChromiumTestWindow()
{
    // Chromium ends before the X clients of this process and the desktop they run on.
    browser_.reset();
    windows_.reset();
    capture_.reset();
    connection_.reset();
    desktop_.reset();
}

} // namespace orvane
