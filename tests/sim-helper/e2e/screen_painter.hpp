#pragma once
// Repaints part of a display's root window with changing colours while it runs, as an
// animation would. Xlib stays inside the source file: its macros clash with the tests'.

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace orvane::simhelper {

class ScreenPainter {
public:
    explicit ScreenPainter(const std::string& display);
    ~ScreenPainter();
    void start(std::chrono::milliseconds period);
    void stop();

private:
    struct Connection;
    std::unique_ptr<Connection> connection_;
    std::atomic<bool> running_{false};
    std::thread thread_;
};

} // namespace orvane::simhelper
