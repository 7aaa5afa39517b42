#pragma once
// The root image of one X display at one geometry, read into a shared-memory XImage. A
// geometry change (size or rotation) makes the display hand out a new surface.
//
// Thread rules: `readPixels` takes the surface's lock; its connection is used nowhere else.

#include <sys/ipc.h>
#include <sys/shm.h>

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "linux/x_display_connection.hpp"
#include "runtime/device_runtime.hpp"

namespace orvane::simhelper {

class LinuxFramebufferSurface final : public FramebufferSurface {
public:
    // `rootWidth` × `rootHeight` is the root window as XRandR presents it; `rotation` turns it
    // back into the native framebuffer. Without damage tracking every seed read is a change.
    LinuxFramebufferSurface(std::unique_ptr<XDisplayConnection> connection, int rootWidth, int rootHeight, int rotation,
        std::shared_ptr<std::atomic<std::uint32_t>> damageSeed);
    ~LinuxFramebufferSurface() override;

    int width() const override { return nativeWidth_; }
    int height() const override { return nativeHeight_; }
    std::uint32_t seed() const override;
    bool readPixels(const std::function<void(const FramebufferPixels&)>& reader) override;

    bool matches(int rootWidth, int rootHeight, int rotation) const
    {
        return rootWidth == rootWidth_ && rootHeight == rootHeight_ && rotation == rotation_;
    }

private:
    bool attachSharedMemory();
    void detachSharedMemory();
    XImage* grab(); // the root image, or nothing

    std::unique_ptr<XDisplayConnection> connection_;
    const int rootWidth_;
    const int rootHeight_;
    const int rotation_;
    const int nativeWidth_;
    const int nativeHeight_;
    std::shared_ptr<std::atomic<std::uint32_t>> damageSeed_;
    mutable std::atomic<std::uint32_t> changeCounter_{1};

    std::mutex lock_;
    XShmSegmentInfo shm_{};
    XImage* shmImage_ = nullptr;
    std::vector<std::uint8_t> native_;
};

} // namespace orvane::simhelper
