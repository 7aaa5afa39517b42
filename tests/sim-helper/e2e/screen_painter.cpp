#include "screen_painter.hpp"

#include <algorithm>

#include <X11/Xlib.h>

namespace orvane::simhelper {

struct ScreenPainter::Connection {
    Display* display = nullptr;
    ~Connection()
    {
        if (display)
            XCloseDisplay(display);
    }
};

ScreenPainter::ScreenPainter(const std::string& display) : connection_(std::make_unique<Connection>())
{
    connection_->display = XOpenDisplay(display.c_str());
}

ScreenPainter::~ScreenPainter()
{
    stop();
}

void ScreenPainter::start(std::chrono::milliseconds period, int width, int height)
{
    if (!connection_->display)
        return;
    running_ = true;
    thread_ = std::thread([this, period, width, height] {
        Display* display = connection_->display;
        const Window root = DefaultRootWindow(display);
        GC gc = XCreateGC(display, root, 0, nullptr);
        const int band = std::max(1, width / 8);
        for (unsigned long frame = 0; running_; ++frame) {
            for (int i = 0; i < 8; ++i) {
                XSetForeground(display, gc, ((frame + static_cast<unsigned long>(i)) * 0x102030) & 0xffffff);
                const int x = static_cast<int>((frame * 7 + static_cast<unsigned long>(i) * band) % width);
                XFillRectangle(display, root, gc, x, 0, static_cast<unsigned>(band), static_cast<unsigned>(height));
            }
            XSync(display, False);
            lastPaint_ = std::chrono::steady_clock::now().time_since_epoch().count();
            std::this_thread::sleep_for(period);
        }
        XFreeGC(display, gc);
        XSync(display, False);
    });
}

void ScreenPainter::stop()
{
    running_ = false;
    if (thread_.joinable())
        thread_.join();
}

} // namespace orvane::simhelper
