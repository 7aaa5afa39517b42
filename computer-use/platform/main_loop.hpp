#pragma once
// The main thread's run loop. The core and the provider only post work to it; a backend
// decides what the loop is (GLib on Linux, a virtual-time loop in tests).

#include <chrono>
#include <functional>

namespace orvane {

class MainLoop {
public:
    virtual ~MainLoop() = default;

    // Runs on the calling (main) thread until quit() is called.
    virtual void run() = 0;
    // Schedules work on the main thread; callable from any thread.
    virtual void post(std::function<void()> work) = 0;
    // Schedules work on the main thread after a delay; callable from any thread.
    virtual void postAfter(std::chrono::milliseconds delay, std::function<void()> work) = 0;
    // Makes run() return once the current work is done; callable from any thread.
    virtual void quit() = 0;
};

} // namespace orvane
