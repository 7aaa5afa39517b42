#include "chromium_test_window.hpp"

#include <cstdio>
#include <thread>

namespace orvane {

namespace {

using namespace std::chrono_literals;

constexpr auto windowPollInterval = 100ms;

} // namespace

std::unique_ptr<ChromiumTestWindow> ChromiumTestWindow::open(const std::string& pagePath)
{
    std::string error;
    auto window = start(pagePath, error);
    if (!window)
        std::fprintf(stderr, "%s\n", error.c_str());
    return window;
}

std::unique_ptr<ChromiumTestWindow> ChromiumTestWindow::start(const std::string& pagePath, std::string& error)
{
    std::unique_ptr<ChromiumTestWindow> window(new ChromiumTestWindow);
    window->desktop_ = testing::HeadlessDesktop::start({}, error);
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
    window->browser_ = window->desktop_->launchApplication(window->desktop_->chromiumCommand("file://" + pagePath), windowTitle, windowBound, error);
    if (!window->browser_)
        return nullptr;
    const auto deadline = std::chrono::steady_clock::now() + windowBound;
    while (window->windowId_ == 0 && std::chrono::steady_clock::now() < deadline) {
        for (const auto& entry : window->windows_->windowList(WindowListOption::onScreenOnly).value_or(std::vector<WindowServerEntry>{})) {
            if (entry.number && entry.bounds && entry.title && entry.title->find(windowTitle) != std::string::npos) {
                window->windowId_ = *entry.number;
                window->bounds_ = *entry.bounds;
            }
        }
        std::this_thread::sleep_for(windowPollInterval);
    }
    if (window->windowId_ == 0) {
        error = "the window list never showed the test page";
        return nullptr;
    }
    std::this_thread::sleep_for(paintSettleDelay);
    return window;
}

std::optional<CapturedImage> ChromiumTestWindow::captureWindow(std::stop_token stop)
{
    return capture_->captureWindow(
        windowId_, bounds_, static_cast<int>(bounds_.size.width), static_cast<int>(bounds_.size.height), std::move(stop));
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
