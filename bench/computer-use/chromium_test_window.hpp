#pragma once
// For the benchmarks that need a real window: a private headless desktop with Chromium showing
// the test page (headings, a form, links and text, like a typical application window), the X11
// capture and window list of this process pointed at it, and the page's window entry. Owns the
// desktop and every process it started; ends them when destroyed.

#include "platform/geometry.hpp"
#include "linux/x11/ewmh_window_server.hpp"
#include "linux/x11/x11_connection.hpp"
#include "linux/x11/x11_screen_capture.hpp"
#include "support/headless_desktop.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace orvane {

class ChromiumTestWindow {
public:
    static constexpr auto windowBound = std::chrono::milliseconds(30000);
    // The window shows before the page has painted all of its text.
    static constexpr auto paintSettleDelay = std::chrono::milliseconds(2000);
    static constexpr const char* windowTitle = "Orvane Test Page";

    // A requested client size gets a screen with room for it and the window's frame.
    static constexpr int screenMarginPixels = 200;

    // Absent after saying on standard error which step failed. With a client size, the window
    // is resized to it (its client area, the part a capture reads) before it is used.
    [[nodiscard]] static std::unique_ptr<ChromiumTestWindow> open(const std::string& pagePath, std::optional<Size> clientSize = std::nullopt);
    ~ChromiumTestWindow();
    ChromiumTestWindow(const ChromiumTestWindow&) = delete;
    ChromiumTestWindow& operator=(const ChromiumTestWindow&) = delete;

    // The window at its own size, the way an observation captures it.
    std::optional<CapturedImage> captureWindow(std::stop_token stop = {});
    std::uint32_t windowId() const { return windowId_; }
    const Rect& bounds() const { return bounds_; }
    pid_t browserPid() const { return browser_->pid(); }

private:
    ChromiumTestWindow() = default;
    // Absent with `error` saying which step failed.
    static std::unique_ptr<ChromiumTestWindow> start(const std::string& pagePath, std::optional<Size> clientSize, std::string& error);
    // The window's entry once `accept` takes its bounds; false when none did within windowBound.
    bool waitForBounds(const std::function<bool(const Rect&)>& accept);
    bool resize(Size clientSize);

    // Declared in the order they start; they end in reverse.
    std::unique_ptr<testing::HeadlessDesktop> desktop_;
    std::unique_ptr<X11Connection> connection_;
    std::unique_ptr<X11ScreenCapture> capture_;
    std::unique_ptr<EwmhWindowServer> windows_;
    std::unique_ptr<testing::ChildProcess> browser_;
    std::uint32_t windowId_ = 0;
    Rect bounds_;
};

} // namespace orvane
