#include "linux/linux_display.hpp"

#include <cerrno>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xrandr.h>

#include "linux/linux_framebuffer_surface.hpp"

namespace orvane::simhelper {

int LinuxDisplay::rotationAngle(Display* display, Window root)
{
    int eventBase = 0;
    int errorBase = 0;
    if (!XRRQueryExtension(display, &eventBase, &errorBase))
        return 0;
    Rotation current = RR_Rotate_0;
    XRRRotations(display, XRRRootToScreen(display, root), &current);
    switch (current & (RR_Rotate_0 | RR_Rotate_90 | RR_Rotate_180 | RR_Rotate_270)) {
    case RR_Rotate_90:
        return 90;
    case RR_Rotate_180:
        return 180;
    case RR_Rotate_270:
        return 270;
    default:
        return 0;
    }
}

std::shared_ptr<LinuxDisplay> LinuxDisplay::open(const std::string& displayName)
{
    auto events = XDisplayConnection::open(displayName);
    if (!events)
        return nullptr;
    auto display = std::shared_ptr<LinuxDisplay>(new LinuxDisplay(std::move(events)));
    if (display->wakeFd_ < 0)
        return nullptr;
    display->watcher_ = std::thread([raw = display.get()] { raw->watch(); });
    return display;
}

LinuxDisplay::LinuxDisplay(std::unique_ptr<XDisplayConnection> events)
    : events_(std::move(events)), name_(events_->name()), wakeFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    Display* display = events_->get();
    const Window root = events_->root();
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, root, &attributes);
    rootWidth_ = attributes.width;
    rootHeight_ = attributes.height;
    rotation_ = rotationAngle(display, root);
    XSelectInput(display, root, StructureNotifyMask);
    int errorBase = 0;
    int eventBase = 0;
    if (XDamageQueryExtension(display, &eventBase, &errorBase)) {
        damageEventBase_ = eventBase;
        damage_ = XDamageCreate(display, root, XDamageReportNonEmpty);
    }
    XFlush(display);
}

LinuxDisplay::~LinuxDisplay()
{
    if (watcher_.joinable()) {
        const std::uint64_t one = 1;
        (void)!write(wakeFd_, &one, sizeof one);
        watcher_.join();
    }
    if (damage_ && !events_->broken())
        XDamageDestroy(events_->get(), damage_);
    if (wakeFd_ >= 0)
        close(wakeFd_);
}

std::shared_ptr<FramebufferSurface> LinuxDisplay::framebufferSurface()
{
    if (broken_)
        return nullptr;
    const int width = rootWidth_;
    const int height = rootHeight_;
    const int rotation = rotation_;
    std::lock_guard guard(lock_);
    if (surface_ && surface_->matches(width, height, rotation))
        return surface_;
    auto connection = XDisplayConnection::open(name_);
    if (!connection)
        return nullptr;
    surface_ = std::make_shared<LinuxFramebufferSurface>(std::move(connection), width, height, rotation, tracksDamage() ? seed_ : nullptr);
    return surface_;
}

bool LinuxDisplay::registerDamageCallback(const std::string& uuid, std::function<void()> callback)
{
    if (!tracksDamage())
        return false;
    std::lock_guard guard(lock_);
    callbacks_[uuid] = std::move(callback);
    return true;
}

void LinuxDisplay::unregisterDamageCallback(const std::string& uuid)
{
    std::lock_guard guard(lock_);
    callbacks_.erase(uuid);
}

void LinuxDisplay::watch()
{
    Display* display = events_->get();
    pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    while (true) {
        bool damaged = false;
        while (!events_->broken() && XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (damageEventBase_ >= 0 && event.type == damageEventBase_ + XDamageNotify) {
                // Re-arm the report: the next drawing sends a new notification.
                XDamageSubtract(display, damage_, None, None);
                damaged = true;
            } else if (event.type == ConfigureNotify && event.xconfigure.window == events_->root()) {
                rootWidth_ = event.xconfigure.width;
                rootHeight_ = event.xconfigure.height;
                rotation_ = rotationAngle(display, events_->root());
                damaged = true;
            }
        }
        if (events_->broken()) {
            broken_ = true;
            return;
        }
        if (damaged) {
            ++*seed_;
            std::vector<std::function<void()>> callbacks;
            {
                std::lock_guard guard(lock_);
                for (const auto& [uuid, callback] : callbacks_)
                    callbacks.push_back(callback);
            }
            for (const auto& callback : callbacks)
                callback();
        }
        XFlush(display);
        // Xlib can read events off the socket into its own queue while it writes (the flushes
        // above and inside XPending): such an event would never wake the poll below, and the
        // damage it reports would never be subtracted, so no further notification would come.
        if (XEventsQueued(display, QueuedAlready) > 0)
            continue;
        fds[0].revents = fds[1].revents = 0;
        // Woken by X events or by the destructor; no timeout is needed.
        if (poll(fds, 2, -1) < 0 && errno != EINTR)
            return;
        if (fds[1].revents & POLLIN)
            return;
        if (fds[0].revents & (POLLHUP | POLLERR)) {
            broken_ = true;
            return;
        }
    }
}

} // namespace orvane::simhelper
