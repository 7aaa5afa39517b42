#pragma once
// The CLIPBOARD selection of one X display, as the helper's pasteboard: it can own the
// selection with a text (and serve it to pasting applications until another owner takes it),
// read the current owner's text, list its targets, and count changes of owner (XFixes).
//
// Thread rules: one thread owns the connection and a hidden window and does all the X work;
// the public methods hand it a request and wait for the answer at most `requestTimeoutMs`.
// The change callback runs on that thread and may call the `…OnClipboardThread` methods.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "linux/x_display_connection.hpp"

namespace orvane::simhelper {

class XClipboard {
public:
    // Bounds of one conversion by another application, and of one request to our thread.
    static constexpr int conversionTimeoutMs = 1000;
    static constexpr int requestTimeoutMs = 3000;

    // Nothing when the display cannot be opened or lacks XFixes.
    static std::unique_ptr<XClipboard> open(const std::string& displayName);
    ~XClipboard();
    XClipboard(const XClipboard&) = delete;
    XClipboard& operator=(const XClipboard&) = delete;

    // Owns CLIPBOARD with `text`; an error text on failure.
    std::optional<std::string> setText(const std::string& text);
    // The current owner's text (UTF-8), or nothing.
    std::optional<std::string> readText();
    // The target names the current owner offers.
    std::vector<std::string> targets();
    // Goes up on every change of owner, including our own.
    std::int64_t changeCount() const { return changeCount_.load(); }
    const std::string& displayName() const { return connection_->name(); }
    // Runs on the clipboard's thread after another client took the selection.
    void setExternalChangeHandler(std::function<void()> handler);

    std::optional<std::string> setTextOnClipboardThread(const std::string& text);
    std::optional<std::string> readTextOnClipboardThread();

private:
    explicit XClipboard(std::unique_ptr<XDisplayConnection> connection);
    void run();
    bool post(std::function<void()> work);
    void handle(XEvent& event);
    void serve(const XSelectionRequestEvent& request);
    // Converts CLIPBOARD to `target` and returns the property bytes and type.
    std::optional<std::pair<std::string, Atom>> convert(Atom target);

    std::unique_ptr<XDisplayConnection> connection_;
    Window window_ = 0;
    int fixesEventBase_ = 0;
    Atom clipboard_, targets_, utf8_, text_, plain_, property_, incr_;
    int wakeFd_ = -1;

    std::string ownedText_; // clipboard thread only
    bool owning_ = false;   // clipboard thread only
    std::atomic<std::int64_t> changeCount_{0};

    std::mutex lock_;
    std::deque<std::function<void()>> work_;
    std::function<void()> externalChange_;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace orvane::simhelper
