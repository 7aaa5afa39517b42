#pragma once
// X11Connection: the window and capture backend's one connection to the X display, with its
// own error trap. Xlib's error handler is process-wide, so the first connection installs a
// handler that counts errors raised on any X11Connection's display and ignores errors of
// other connections (Xlib's default handler would end the process on a window that vanished
// between two requests); it is never removed.
//
// Threads: a Display is not thread-safe. Every use goes through use(), which holds the
// connection's lock for the whole call; the lock is never held while waiting for anything but
// the X server. The connection is opened at construction and closed with the object.

#include "linux/x11/x11_window_properties.hpp"

#include <X11/Xlib.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace orvane {

class X11Connection {
public:
    // Absent when the display named by DISPLAY cannot be opened.
    static std::unique_ptr<X11Connection> open();
    ~X11Connection();
    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;

    // Errors the X server reported for requests made inside one use() call.
    class ErrorTrap {
    public:
        // Waits for the server to process every request so far; true when none failed since
        // the trap was made or last reset.
        bool syncedWithoutErrors();
        void reset();

    private:
        friend class X11Connection;
        ErrorTrap(X11Connection& connection);
        X11Connection& connection_;
        unsigned long startCount_;
    };

    template <typename Work> auto use(Work&& work)
    {
        std::lock_guard guard(lock_);
        ErrorTrap trap(*this);
        return work(display_.get(), trap);
    }

    // From now on, losing the server marks the connection lost instead of ending the process;
    // its user checks lost() before every call and makes none after that. Connections that
    // never ask for this still end the process as before (the process-wide handler this
    // installs only writes one line and leaves the ending to each connection's exit handler).
    // A lost connection is not closed through Xlib, which can block on a dead connection: its
    // descriptor is closed and the rest of the display structure is left behind.
    void surviveServerLoss();
    bool lost() const { return lost_.load(); }
    // lost(), after sending the server a request that asks for no answer, so that a server that
    // went away is noticed now rather than at the next use; never waits for the server. Only for
    // a connection that survives the loss.
    bool probeLost();

    Window root() const { return root_; }
    bool hasComposite() const { return hasComposite_; }
    bool hasSharedMemory() const { return hasSharedMemory_; }
    bool hasRandr() const { return hasRandr_; }

private:
    explicit X11Connection(X11Display display);
    static int recordError(Display* display, XErrorEvent* event);

    std::mutex lock_;
    X11Display display_;
    Window root_ = None;
    bool hasComposite_ = false;
    bool hasSharedMemory_ = false;
    bool hasRandr_ = false;
    std::atomic<unsigned long> errorCount_{0};
    std::atomic<bool> lost_{false};
};

} // namespace orvane
