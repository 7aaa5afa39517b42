#include "program/parent_exit_watch.hpp"

#include <cerrno>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace orvane::simhelper {

ParentExitWatch::ParentExitWatch(pid_t parent, std::function<void()> onExit)
    : parent_(parent), onExit_(std::move(onExit)), pidFd_(static_cast<int>(syscall(SYS_pidfd_open, parent, 0))),
      wakeFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), thread_([this] { watch(); })
{
}

ParentExitWatch::~ParentExitWatch()
{
    const std::uint64_t one = 1;
    (void)!write(wakeFd_, &one, sizeof one);
    if (thread_.joinable())
        thread_.join();
    if (pidFd_ >= 0)
        close(pidFd_);
    if (wakeFd_ >= 0)
        close(wakeFd_);
}

void ParentExitWatch::watch()
{
    // The parent may have gone before the pidfd was opened: then we were re-parented already.
    const bool pidFdUsable = pidFd_ >= 0 && getppid() == parent_;
    while (true) {
        if (getppid() != parent_) {
            onExit_();
            return;
        }
        pollfd fds[2] = {{pidFdUsable ? pidFd_ : -1, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        const int ready = poll(fds, 2, pidFdUsable ? -1 : parentPollIntervalMs);
        if (ready < 0 && errno != EINTR)
            return;
        if (fds[1].revents & POLLIN)
            return;
        if (fds[0].revents & POLLIN) {
            onExit_();
            return;
        }
    }
}

} // namespace orvane::simhelper
