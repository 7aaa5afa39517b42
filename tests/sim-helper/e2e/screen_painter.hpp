#pragma once
// Repaints a display's root window with moving, changing bands while it runs, as an animation
// would, and remembers when it last finished a repaint. Xlib stays inside the source file:
// its macros clash with the tests'.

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
    // Repaints the `width` × `height` area at the top left every `period`.
    void start(std::chrono::milliseconds period, int width = 200, int height = 200);
    void stop();
    // When the last repaint reached the server (steady clock), or zero before the first.
    std::chrono::steady_clock::time_point lastPaint() const
    {
        return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(lastPaint_.load()));
    }

private:
    struct Connection;
    std::unique_ptr<Connection> connection_;
    std::atomic<bool> running_{false};
    std::atomic<std::chrono::steady_clock::rep> lastPaint_{0};
    std::thread thread_;
};

} // namespace orvane::simhelper
