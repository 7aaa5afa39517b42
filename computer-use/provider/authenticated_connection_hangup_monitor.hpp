#pragma once
// Watches an authenticated connection for its peer hanging up, without ever reading from
// or writing to it, so the process notices its owner leaving even while a long request is
// still running on that connection.
//
// The wait runs on a thread of the monitor's own, blocked in epoll on the connection
// (EPOLLRDHUP: only end of input or an error fires, never ordinary data) and on an eventfd
// that cancel() signals. The connection descriptor belongs to the connection loop; the
// monitor owns and closes only its epoll and eventfd descriptors, exactly once.
//
// onHangup runs at most once, on the monitor's thread, never after cancel() was requested.
// The destructor cancels and joins; it must not run on the monitor's own thread.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace orvane {

class AuthenticatedConnectionHangupMonitor {
public:
    struct Callbacks {
        std::function<void()> onHangup;
        // Called after every event the wait receives (tests observe the loop through it).
        std::function<void()> onEvent;
    };

    // Absent with `error` set when the kernel objects cannot be created.
    [[nodiscard]] static std::unique_ptr<AuthenticatedConnectionHangupMonitor> create(int connectionDescriptor, Callbacks callbacks,
        std::string& error);

    ~AuthenticatedConnectionHangupMonitor();
    AuthenticatedConnectionHangupMonitor(const AuthenticatedConnectionHangupMonitor&) = delete;
    AuthenticatedConnectionHangupMonitor& operator=(const AuthenticatedConnectionHangupMonitor&) = delete;

    // Begins waiting; does nothing once started, cancelled or finished.
    void start();
    // Stops the monitor; safe from any thread and any number of times.
    void cancel();

    bool isFinished() const;

private:
    AuthenticatedConnectionHangupMonitor(int epollDescriptor, int wakeDescriptor, Callbacks callbacks);
    void waitLoop();
    void finishLocked();

    Callbacks callbacks_;
    mutable std::mutex stateLock_;
    int epollDescriptor_;
    int wakeDescriptor_;
    bool isCancelled_ = false;
    bool didReportHangup_ = false;
    bool isFinished_ = false;
    bool isStarted_ = false;
    std::thread waiter_;
};

} // namespace orvane
