#include "screen_painter.hpp"

#include <X11/Xlib.h>

namespace orvane::simhelper {

struct ScreenPainter::Connection {
    Display* display = nullptr;
    ~Connection() {
        if (display) XCloseDisplay(display);
    }
};

ScreenPainter::ScreenPainter(const std::string& display) : connection_(std::make_unique<Connection>()) {
    connection_->display = XOpenDisplay(display.c_str());
}

ScreenPainter::~ScreenPainter() { stop(); }

void ScreenPainter::start(std::chrono::milliseconds period) {
    if (!connection_->display) return;
    running_ = true;
    thread_ = std::thread([this, period] {
        Display* display = connection_->display;
        const Window root = DefaultRootWindow(display);
        GC gc = XCreateGC(display, root, 0, nullptr);
        for (unsigned long frame = 0; running_; ++frame) {
            XSetForeground(display, gc, (frame * 0x102030) & 0xffffff);
            XFillRectangle(display, root, gc, 0, 0, 200, 200);
            XSync(display, False);
            std::this_thread::sleep_for(period);
        }
        XFreeGC(display, gc);
        XSync(display, False);
    });
}

void ScreenPainter::stop() {
    running_ = false;
    if (thread_.joinable()) thread_.join();
}

} // namespace orvane::simhelper
