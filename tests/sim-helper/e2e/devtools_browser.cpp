#include "devtools_browser.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace orvane::simhelper {

std::unique_ptr<DevtoolsBrowser> DevtoolsBrowser::start(const testing::HeadlessDesktop& desktop, std::string& error)
{
    int commands[2];
    int answers[2];
    if (pipe2(commands, O_CLOEXEC) != 0) {
        error = "pipe failed";
        return nullptr;
    }
    if (pipe2(answers, O_CLOEXEC) != 0) {
        ::close(commands[0]);
        ::close(commands[1]);
        error = "pipe failed";
        return nullptr;
    }
    // Chromium wants its pipe on descriptors 3 and 4 exactly; bash moves them there from
    // descriptors high enough not to be 3 or 4 themselves.
    for (int* end : {&commands[0], &answers[1]}) {
        const int moved = fcntl(*end, F_DUPFD_CLOEXEC, 64);
        if (moved >= 0) {
            ::close(*end);
            *end = moved;
        }
    }
    const std::string redirect = "exec \"$0\" \"$@\" 3<&" + std::to_string(commands[0]) + " 4>&" + std::to_string(answers[1]) + " "
        + std::to_string(commands[0]) + "<&- " + std::to_string(answers[1]) + ">&-";
    testing::ChildOptions options;
    options.environment = desktop.environment();
    options.outputFile = desktop.folder() + "/devtools-chromium.log";
    options.inheritedDescriptors = {commands[0], answers[1]};
    auto process
        = testing::ChildProcess::spawn({"/bin/bash", "-c", redirect, "chromium", "--headless=new", "--no-sandbox", "--disable-gpu",
                                           "--no-first-run", "--disable-background-networking", "--disable-component-update",
                                           "--disable-sync", "--disable-extensions", "--remote-debugging-pipe", "--window-size=500,1000",
                                           "--user-data-dir=" + desktop.folder() + "/devtools-profile", "about:blank"},
            options, error);
    ::close(commands[0]);
    ::close(answers[1]);
    if (!process) {
        ::close(commands[1]);
        ::close(answers[0]);
        return nullptr;
    }
    auto browser = std::unique_ptr<DevtoolsBrowser>(new DevtoolsBrowser(std::move(process), commands[1], answers[0]));
    if (!browser->call("Browser.getVersion", nlohmann::json::object())) {
        error = "chromium did not answer on its DevTools pipe";
        return nullptr;
    }
    return browser;
}

DevtoolsBrowser::DevtoolsBrowser(std::unique_ptr<testing::ChildProcess> process, int commands, int answers)
    : process_(std::move(process)), commands_(commands), answers_(answers)
{
}

DevtoolsBrowser::~DevtoolsBrowser()
{
    call("Browser.close", nlohmann::json::object(), {}, closeBound);
    ::close(commands_);
    process_->wait(closeBound);
    // Renderers and other helpers of the browser end with its process group.
    process_->terminate();
    ::close(answers_);
}

std::optional<nlohmann::json> DevtoolsBrowser::call(const std::string& method, const nlohmann::json& params, const std::string& sessionId,
    std::chrono::milliseconds bound)
{
    const auto id = nextId_++;
    nlohmann::json command = {{"id", id}, {"method", method}, {"params", params}};
    if (!sessionId.empty())
        command["sessionId"] = sessionId;
    std::string bytes = command.dump();
    bytes.push_back('\0');
    for (std::size_t written = 0; written < bytes.size();) {
        const ssize_t count = write(commands_, bytes.data() + written, bytes.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return std::nullopt;
        written += static_cast<std::size_t>(count);
    }
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (true) {
        // Events and answers to other commands come in between; they are passed over.
        for (auto end = pending_.find('\0'); end != std::string::npos; end = pending_.find('\0')) {
            auto message = nlohmann::json::parse(pending_.substr(0, end), nullptr, false);
            pending_.erase(0, end + 1);
            if (!message.is_object() || message.value("id", std::int64_t{-1}) != id)
                continue;
            if (message.contains("error"))
                return std::nullopt;
            return message.value("result", nlohmann::json::object());
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return std::nullopt;
        pollfd entry{answers_, POLLIN, 0};
        if (poll(&entry, 1, static_cast<int>(left.count())) <= 0)
            return std::nullopt;
        char chunk[65536];
        const ssize_t count = read(answers_, chunk, sizeof chunk);
        if (count <= 0)
            return std::nullopt;
        pending_.append(chunk, static_cast<std::size_t>(count));
    }
}

std::optional<DevtoolsBrowser::Page> DevtoolsBrowser::open(const std::string& url, const std::string& beforeLoad, std::string& error)
{
    auto target = call("Target.createTarget", {{"url", "about:blank"}});
    if (!target) {
        error = "no new page";
        return std::nullopt;
    }
    Page page{target->value("targetId", ""), ""};
    auto attached = call("Target.attachToTarget", {{"targetId", page.targetId}, {"flatten", true}});
    if (!attached) {
        error = "cannot attach to the new page";
        return std::nullopt;
    }
    page.sessionId = attached->value("sessionId", "");
    // Scripts before loading take effect only with the page domain on.
    if (!call("Page.enable", nlohmann::json::object(), page.sessionId)) {
        error = "cannot enable the page domain";
        return std::nullopt;
    }
    if (!beforeLoad.empty() && !call("Page.addScriptToEvaluateOnNewDocument", {{"source", beforeLoad}}, page.sessionId)) {
        error = "the script before loading was refused";
        return std::nullopt;
    }
    auto navigated = call("Page.navigate", {{"url", url}}, page.sessionId);
    if (!navigated || navigated->contains("errorText")) {
        error = "cannot open " + url + (navigated ? ": " + navigated->value("errorText", "") : "");
        return std::nullopt;
    }
    return page;
}

void DevtoolsBrowser::close(const Page& page)
{
    call("Target.closeTarget", {{"targetId", page.targetId}});
}

std::optional<nlohmann::json> DevtoolsBrowser::evaluate(const Page& page, const std::string& expression)
{
    auto result = call("Runtime.evaluate", {{"expression", expression}, {"awaitPromise", true}, {"returnByValue", true}}, page.sessionId);
    if (!result || result->contains("exceptionDetails"))
        return std::nullopt;
    return (*result)["result"].value("value", nlohmann::json());
}

bool DevtoolsBrowser::click(const Page& page, double x, double y)
{
    for (const char* type : {"mousePressed", "mouseReleased"}) {
        if (!call("Input.dispatchMouseEvent", {{"type", type}, {"x", x}, {"y", y}, {"button", "left"}, {"buttons", 1}, {"clickCount", 1}},
                page.sessionId))
            return false;
    }
    return true;
}

} // namespace orvane::simhelper
