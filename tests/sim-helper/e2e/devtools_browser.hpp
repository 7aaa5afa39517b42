#pragma once
// Headless Chromium driven through its DevTools protocol on a pipe (--remote-debugging-pipe:
// the browser reads NUL-terminated JSON commands on descriptor 3 and writes answers and events
// on descriptor 4), so a test can open a page, run script in it and click in it without a
// debugging port. Every call is bounded. The destructor closes the browser, then ends its
// process group.

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "support/child_process.hpp"
#include "support/headless_desktop.hpp"

namespace orvane::simhelper {

class DevtoolsBrowser {
public:
    static constexpr auto callBound = std::chrono::milliseconds(15000);
    static constexpr auto closeBound = std::chrono::milliseconds(5000);

    // A fresh headless Chromium with its profile in the desktop's folder; absent with `error`.
    static std::unique_ptr<DevtoolsBrowser> start(const testing::HeadlessDesktop& desktop, std::string& error);
    ~DevtoolsBrowser();
    DevtoolsBrowser(const DevtoolsBrowser&) = delete;
    DevtoolsBrowser& operator=(const DevtoolsBrowser&) = delete;

    struct Page {
        std::string targetId;
        std::string sessionId;
    };
    // Opens `url` in a new page; `beforeLoad` is script that runs in it before the page's own.
    std::optional<Page> open(const std::string& url, const std::string& beforeLoad, std::string& error);
    void close(const Page& page);
    // The value of a JavaScript expression in the page (a promise is awaited); absent when it
    // threw or the browser did not answer.
    std::optional<nlohmann::json> evaluate(const Page& page, const std::string& expression);
    // A left click at (x, y) in CSS pixels of the page's viewport, as a mouse would make it.
    bool click(const Page& page, double x, double y);

    // One protocol command; its "result", or absent on an error answer or time-out.
    std::optional<nlohmann::json> call(const std::string& method, const nlohmann::json& params, const std::string& sessionId = {},
        std::chrono::milliseconds bound = callBound);

private:
    DevtoolsBrowser(std::unique_ptr<testing::ChildProcess> process, int commands, int answers);

    std::unique_ptr<testing::ChildProcess> process_;
    int commands_;
    int answers_;
    std::string pending_;
    std::int64_t nextId_ = 1;
};

} // namespace orvane::simhelper
