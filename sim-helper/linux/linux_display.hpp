#pragma once
// A device's display on Linux: the root window of a local X display. Its framebuffer is the
// root image read with XShm (XGetImage when shared memory cannot be attached), turned back to
// the display's native orientation when XRandR rotates it; its surface seed is a counter that
// XDamage events bump, so an unchanged screen costs nothing to watch.
//
// Thread rules: a watcher thread owns the event connection (damage and root geometry); it
// bumps the seed and runs damage callbacks outside the display's lock. `readPixels` of a
// surface serialises on the surface's own connection. Every method may be called from any
// thread; the destructor wakes and joins the watcher.

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "linux/x_display_connection.hpp"
#include "runtime/device_runtime.hpp"

namespace orvane::simhelper {

class LinuxFramebufferSurface;

class LinuxDisplay final : public DisplayDescriptor {
public:
    // Nothing when the display cannot be opened.
    static std::shared_ptr<LinuxDisplay> open(const std::string& displayName);
    ~LinuxDisplay() override;

    std::shared_ptr<FramebufferSurface> framebufferSurface() override;
    bool registerDamageCallback(const std::string& uuid, std::function<void()> callback) override;
    void unregisterDamageCallback(const std::string& uuid) override;

    bool broken() const { return broken_.load(); }
    bool tracksDamage() const { return damageEventBase_ >= 0; }

    // The root window's rotation in degrees (0 when XRandR is absent).
    static int rotationAngle(Display* display, Window root);

private:
    explicit LinuxDisplay(std::unique_ptr<XDisplayConnection> events);
    void watch();

    std::unique_ptr<XDisplayConnection> events_; // the watcher thread's
    const std::string name_;
    int damageEventBase_ = -1;
    unsigned long damage_ = 0;
    int wakeFd_ = -1;

    std::shared_ptr<std::atomic<std::uint32_t>> seed_ = std::make_shared<std::atomic<std::uint32_t>>(1);
    std::atomic<int> rootWidth_{0};
    std::atomic<int> rootHeight_{0};
    std::atomic<int> rotation_{0};
    std::atomic<bool> broken_{false};

    std::mutex lock_;
    std::shared_ptr<LinuxFramebufferSurface> surface_;
    std::map<std::string, std::function<void()>> callbacks_;
    std::thread watcher_;
};

} // namespace orvane::simhelper
