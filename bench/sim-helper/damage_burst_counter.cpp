#include "damage_burst_counter.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>

namespace orvane::simhelper::bench {

DamageBurstCounter::DamageBurstCounter(const std::string& display)
{
    thread_ = std::thread([this, display] { run(display); });
    // The thread says whether it could watch the display before the stream is counted.
    while (!started_ && !stopping_)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

DamageBurstCounter::~DamageBurstCounter()
{
    (void)stop();
}

double DamageBurstCounter::stop()
{
    stopping_ = true;
    if (thread_.joinable())
        thread_.join();
    const double seconds = std::chrono::duration<double>(end_ - begin_).count();
    return seconds > 0 ? static_cast<double>(changes_) / seconds : 0;
}

void DamageBurstCounter::run(const std::string& name)
{
    Display* display = XOpenDisplay(name.c_str());
    int eventBase = 0, errorBase = 0;
    if (!display || !XDamageQueryExtension(display, &eventBase, &errorBase)) {
        if (display)
            XCloseDisplay(display);
        stopping_ = true;
        return;
    }
    const Damage damage = XDamageCreate(display, DefaultRootWindow(display), XDamageReportNonEmpty);
    XSync(display, False);
    begin_ = std::chrono::steady_clock::now();
    auto last = begin_ - burstGap;
    started_ = true;
    pollfd watched{ConnectionNumber(display), POLLIN, 0};
    while (!stopping_) {
        if (XPending(display) == 0) {
            (void)poll(&watched, 1, 20);
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != eventBase + XDamageNotify)
            continue;
        // Emptied, so that the next change reports again.
        XDamageSubtract(display, damage, None, None);
        const auto now = std::chrono::steady_clock::now();
        if (now - last >= burstGap)
            ++changes_;
        last = now;
    }
    end_ = std::chrono::steady_clock::now();
    XDamageDestroy(display, damage);
    XCloseDisplay(display);
}

} // namespace orvane::simhelper::bench
