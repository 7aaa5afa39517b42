#include "linux/x11/x11_connection.hpp"

#include <X11/extensions/XShm.h>
#include <X11/extensions/Xcomposite.h>
#include <X11/extensions/Xrandr.h>

#include <cstdio>
#include <map>
#include <unistd.h>

namespace orvane {

namespace {

// The live connections by display, so the process-wide handler can find the one to charge.
std::mutex& registryLock()
{
    static std::mutex lock;
    return lock;
}

std::map<Display*, X11Connection*>& registry()
{
    static std::map<Display*, X11Connection*> connections;
    return connections;
}

std::once_flag handlerInstalled;
std::once_flag ioHandlerInstalled;

// Xlib's default I/O error handler ends the process itself; this one only reports, so that
// the per-connection exit handler decides.
int reportLostConnection(Display* display)
{
    std::fprintf(stderr, "orvane: lost the X connection to %s\n", DisplayString(display));
    return 0;
}

void markLost(Display*, void* lost)
{
    static_cast<std::atomic<bool>*>(lost)->store(true);
}

} // namespace

std::unique_ptr<X11Connection> X11Connection::open()
{
    auto display = openX11Display();
    if (!display)
        return nullptr;
    return std::unique_ptr<X11Connection>(new X11Connection(std::move(display)));
}

X11Connection::X11Connection(X11Display display) : display_(std::move(display))
{
    std::call_once(handlerInstalled, [] { XSetErrorHandler(&X11Connection::recordError); });
    {
        std::lock_guard guard(registryLock());
        registry()[display_.get()] = this;
    }
    Display* raw = display_.get();
    root_ = DefaultRootWindow(raw);
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    hasComposite_
        = XCompositeQueryExtension(raw, &eventBase, &errorBase) && XCompositeQueryVersion(raw, &major, &minor) && (major > 0 || minor >= 2);
    hasSharedMemory_ = XShmQueryExtension(raw);
    hasRandr_ = XRRQueryExtension(raw, &eventBase, &errorBase) && XRRQueryVersion(raw, &major, &minor) && (major > 1 || minor >= 5);
}

X11Connection::~X11Connection()
{
    {
        std::lock_guard guard(registryLock());
        registry().erase(display_.get());
    }
    if (lost_.load()) {
        // A connection whose server ended is not closed through Xlib: its descriptor is closed
        // here and the display's memory is left behind.
        close(ConnectionNumber(display_.get()));
        static_cast<void>(display_.release());
    }
}

int X11Connection::recordError(Display* display, XErrorEvent*)
{
    std::lock_guard guard(registryLock());
    if (auto found = registry().find(display); found != registry().end())
        ++found->second->errorCount_;
    return 0;
}

void X11Connection::surviveServerLoss()
{
    std::call_once(ioHandlerInstalled, [] { XSetIOErrorHandler(reportLostConnection); });
    std::lock_guard guard(lock_);
    XSetIOErrorExitHandler(display_.get(), markLost, &lost_);
}

bool X11Connection::probeLost()
{
    std::lock_guard guard(lock_);
    if (!lost_.load()) {
        // Writing to a connection whose server ended fails at once, which Xlib reports to the exit
        // handler surviveServerLoss() installed.
        XNoOp(display_.get());
        XFlush(display_.get());
    }
    return lost_.load();
}

X11Connection::ErrorTrap::ErrorTrap(X11Connection& connection) : connection_(connection), startCount_(connection.errorCount_.load()) {}

bool X11Connection::ErrorTrap::syncedWithoutErrors()
{
    XSync(connection_.display_.get(), False);
    return connection_.errorCount_.load() == startCount_;
}

void X11Connection::ErrorTrap::reset()
{
    XSync(connection_.display_.get(), False);
    startCount_ = connection_.errorCount_.load();
}

} // namespace orvane
