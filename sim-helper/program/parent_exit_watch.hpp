#pragma once
// Runs a callback once when the process that started the helper exits. A thread waits on a
// pidfd of the parent (poll on the parent's exit, woken by the destructor); kernels without
// pidfds fall back to checking the parent id every `parentPollIntervalMs`.
//
// Thread rules: the callback runs on the watch's thread.

#include <functional>
#include <thread>

#include <sys/types.h>

namespace orvane::simhelper {

class ParentExitWatch {
public:
    static constexpr int parentPollIntervalMs = 250;

    ParentExitWatch(pid_t parent, std::function<void()> onExit);
    ~ParentExitWatch();
    ParentExitWatch(const ParentExitWatch&) = delete;
    ParentExitWatch& operator=(const ParentExitWatch&) = delete;

private:
    void watch();

    pid_t parent_;
    std::function<void()> onExit_;
    int pidFd_ = -1;
    int wakeFd_ = -1;
    std::thread thread_;
};

} // namespace orvane::simhelper
