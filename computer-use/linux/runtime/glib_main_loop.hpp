#pragma once
// The main loop on Linux: GLib's default main context, which also delivers AT-SPI events.
// post(), postAfter() and quit() may be called from any thread.

#include "platform/main_loop.hpp"

typedef struct _GMainLoop GMainLoop;

namespace orvane {

class GLibMainLoop final : public MainLoop {
public:
    GLibMainLoop();
    ~GLibMainLoop() override;
    GLibMainLoop(const GLibMainLoop&) = delete;
    GLibMainLoop& operator=(const GLibMainLoop&) = delete;

    void run() override;
    void post(std::function<void()> work) override;
    void postAfter(std::chrono::milliseconds delay, std::function<void()> work) override;
    void quit() override;

private:
    GMainLoop* loop_;
};

} // namespace orvane
