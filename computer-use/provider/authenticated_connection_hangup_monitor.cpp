#include "authenticated_connection_hangup_monitor.hpp"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace orvane {

namespace {

constexpr std::uint64_t connectionTag = 1;
constexpr std::uint64_t wakeTag = 2;

} // namespace

std::unique_ptr<AuthenticatedConnectionHangupMonitor> AuthenticatedConnectionHangupMonitor::create(int connectionDescriptor,
    Callbacks callbacks, std::string& error)
{
    const int epollDescriptor = epoll_create1(EPOLL_CLOEXEC);
    if (epollDescriptor < 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    if (connectionDescriptor < 0) {
        close(epollDescriptor);
        error = std::strerror(EBADF);
        return nullptr;
    }
    const int wakeDescriptor = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeDescriptor < 0) {
        error = std::strerror(errno);
        close(epollDescriptor);
        return nullptr;
    }
    epoll_event connectionEvent{};
    connectionEvent.events = EPOLLRDHUP; // EPOLLHUP and EPOLLERR are always reported
    connectionEvent.data.u64 = connectionTag;
    epoll_event wakeEvent{};
    wakeEvent.events = EPOLLIN;
    wakeEvent.data.u64 = wakeTag;
    if (epoll_ctl(epollDescriptor, EPOLL_CTL_ADD, connectionDescriptor, &connectionEvent) != 0
        || epoll_ctl(epollDescriptor, EPOLL_CTL_ADD, wakeDescriptor, &wakeEvent) != 0) {
        error = std::strerror(errno);
        close(wakeDescriptor);
        close(epollDescriptor);
        return nullptr;
    }
    return std::unique_ptr<AuthenticatedConnectionHangupMonitor>(new AuthenticatedConnectionHangupMonitor(epollDescriptor, wakeDescriptor,
        std::move(callbacks)));
}

AuthenticatedConnectionHangupMonitor::AuthenticatedConnectionHangupMonitor(int epollDescriptor, int wakeDescriptor, Callbacks callbacks)
    : callbacks_(std::move(callbacks)), epollDescriptor_(epollDescriptor), wakeDescriptor_(wakeDescriptor)
{
}

AuthenticatedConnectionHangupMonitor::~AuthenticatedConnectionHangupMonitor()
{
    cancel();
    if (waiter_.joinable())
        waiter_.join();
}

void AuthenticatedConnectionHangupMonitor::start()
{
    std::lock_guard lock(stateLock_);
    if (isStarted_ || isCancelled_ || isFinished_)
        return;
    isStarted_ = true;
    waiter_ = std::thread([this] { waitLoop(); });
}

void AuthenticatedConnectionHangupMonitor::cancel()
{
    std::lock_guard lock(stateLock_);
    if (isFinished_)
        return;
    isCancelled_ = true;
    if (isStarted_) {
        const std::uint64_t one = 1;
        // The wait loop wakes, finishes and closes its descriptors itself.
        [[maybe_unused]] auto written = write(wakeDescriptor_, &one, sizeof one);
    } else {
        finishLocked();
    }
}

bool AuthenticatedConnectionHangupMonitor::isFinished() const
{
    std::lock_guard lock(stateLock_);
    return isFinished_;
}

void AuthenticatedConnectionHangupMonitor::finishLocked()
{
    isFinished_ = true;
    close(wakeDescriptor_);
    close(epollDescriptor_);
    wakeDescriptor_ = -1;
    epollDescriptor_ = -1;
}

void AuthenticatedConnectionHangupMonitor::waitLoop()
{
    int epollDescriptor;
    {
        std::lock_guard lock(stateLock_);
        epollDescriptor = epollDescriptor_;
    }
    for (;;) {
        epoll_event event{};
        const int count = epoll_wait(epollDescriptor, &event, 1, -1);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        if (callbacks_.onEvent)
            callbacks_.onEvent();
        if (event.data.u64 == wakeTag)
            break;
        if ((event.events & (EPOLLRDHUP | EPOLLHUP | EPOLLERR)) == 0)
            continue;
        bool report = false;
        {
            std::lock_guard lock(stateLock_);
            if (!isCancelled_ && !didReportHangup_) {
                didReportHangup_ = true;
                report = true;
            }
        }
        if (report && callbacks_.onHangup)
            callbacks_.onHangup();
        break;
    }
    std::lock_guard lock(stateLock_);
    finishLocked();
}

} // namespace orvane
