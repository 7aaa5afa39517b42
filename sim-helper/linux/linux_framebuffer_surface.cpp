#include "linux/linux_framebuffer_surface.hpp"

#include <X11/Xutil.h>
#include <libyuv/rotate_argb.h>

#include "codec/libyuv_rotation.hpp"
#include "logic/device_orientation.hpp"

namespace orvane::simhelper {

namespace {

// The helper reads 32-bit pixels with the bytes B, G, R, X in memory: the usual 24-bit
// TrueColor layout of X servers on little-endian machines.
bool isBgrxLayout(const XImage* image)
{
    return image->bits_per_pixel == 32 && image->byte_order == LSBFirst && image->red_mask == 0xff0000 && image->green_mask == 0x00ff00
        && image->blue_mask == 0x0000ff;
}


} // namespace

LinuxFramebufferSurface::LinuxFramebufferSurface(std::unique_ptr<XDisplayConnection> connection, int rootWidth, int rootHeight,
    int rotation, std::shared_ptr<std::atomic<std::uint32_t>> damageSeed)
    : connection_(std::move(connection)), rootWidth_(rootWidth), rootHeight_(rootHeight), rotation_(rotation),
      nativeWidth_(DeviceOrientation::isQuarterTurn(rotation) ? rootHeight : rootWidth),
      nativeHeight_(DeviceOrientation::isQuarterTurn(rotation) ? rootWidth : rootHeight), damageSeed_(std::move(damageSeed))
{
    attachSharedMemory();
}

LinuxFramebufferSurface::~LinuxFramebufferSurface()
{
    detachSharedMemory();
}

std::uint32_t LinuxFramebufferSurface::seed() const
{
    if (damageSeed_)
        return damageSeed_->load();
    return ++changeCounter_;
}

bool LinuxFramebufferSurface::attachSharedMemory()
{
    Display* display = connection_->get();
    if (!XShmQueryExtension(display))
        return false;
    const int screen = DefaultScreen(display);
    shmImage_ = XShmCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen), ZPixmap, nullptr, &shm_, rootWidth_,
        rootHeight_);
    if (!shmImage_)
        return false;
    shm_.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(shmImage_->bytes_per_line) * shmImage_->height, IPC_CREAT | 0600);
    if (shm_.shmid < 0) {
        XDestroyImage(shmImage_);
        shmImage_ = nullptr;
        return false;
    }
    shm_.shmaddr = static_cast<char*>(shmat(shm_.shmid, nullptr, 0));
    shm_.readOnly = False;
    shmImage_->data = shm_.shmaddr;
    ErrorTrap trap(display);
    const bool attached = shm_.shmaddr != reinterpret_cast<char*>(-1) && XShmAttach(display, &shm_) && !trap.failed();
    // Marked for removal now: the segment goes away with its last attachment, even on a crash.
    shmctl(shm_.shmid, IPC_RMID, nullptr);
    if (!attached) {
        if (shm_.shmaddr != reinterpret_cast<char*>(-1))
            shmdt(shm_.shmaddr);
        shmImage_->data = nullptr;
        XDestroyImage(shmImage_);
        shmImage_ = nullptr;
        return false;
    }
    return true;
}

void LinuxFramebufferSurface::detachSharedMemory()
{
    if (!shmImage_)
        return;
    if (!connection_->broken()) {
        XShmDetach(connection_->get(), &shm_);
        XSync(connection_->get(), False);
    }
    shmdt(shm_.shmaddr);
    shmImage_->data = nullptr; // the segment is not Xlib's to free
    XDestroyImage(shmImage_);
    shmImage_ = nullptr;
}

XImage* LinuxFramebufferSurface::grab()
{
    Display* display = connection_->get();
    if (shmImage_)
        return XShmGetImage(display, connection_->root(), shmImage_, 0, 0, AllPlanes) ? shmImage_ : nullptr;
    return XGetImage(display, connection_->root(), 0, 0, rootWidth_, rootHeight_, AllPlanes, ZPixmap);
}

bool LinuxFramebufferSurface::readPixels(const std::function<void(const FramebufferPixels&)>& reader)
{
    std::lock_guard guard(lock_);
    if (connection_->broken())
        return false;
    XImage* image = grab();
    if (!image)
        return false;
    const bool owned = image != shmImage_;
    const bool usable = isBgrxLayout(image) && image->width == rootWidth_ && image->height == rootHeight_;
    if (usable) {
        const auto* data = reinterpret_cast<const std::uint8_t*>(image->data);
        const std::size_t size = static_cast<std::size_t>(image->bytes_per_line) * image->height;
        if (rotation_ == 0) {
            reader({data, rootWidth_, rootHeight_, image->bytes_per_line, size});
        } else {
            // The root shows the native framebuffer turned by the rotation: turn it back.
            native_.resize(static_cast<std::size_t>(nativeWidth_) * nativeHeight_ * 4);
            libyuv::ARGBRotate(data, image->bytes_per_line, native_.data(), nativeWidth_ * 4, rootWidth_, rootHeight_,
                libyuvRotation((360 - rotation_) % 360));
            reader({native_.data(), nativeWidth_, nativeHeight_, nativeWidth_ * 4, native_.size()});
        }
    }
    if (owned)
        XDestroyImage(image);
    return usable;
}

} // namespace orvane::simhelper
