#include "scripted/scripted_display.hpp"

namespace orvane::simhelper {

ScriptedFramebufferSurface::ScriptedFramebufferSurface(int width, int height)
    : width_(width), height_(height), pixels_(static_cast<std::size_t>(width) * height * 4, 0xff)
{
}

bool ScriptedFramebufferSurface::readPixels(const std::function<void(const FramebufferPixels&)>& reader)
{
    if (!readable_)
        return false;
    std::lock_guard guard(lock_);
    ++readCount_;
    reader({pixels_.data(), width_, height_, width_ * 4, pixels_.size()});
    return true;
}

void ScriptedFramebufferSurface::fill(std::uint8_t blue, std::uint8_t green, std::uint8_t red)
{
    std::lock_guard guard(lock_);
    for (std::size_t at = 0; at < pixels_.size(); at += 4) {
        pixels_[at] = blue;
        pixels_[at + 1] = green;
        pixels_[at + 2] = red;
        pixels_[at + 3] = 0xff;
    }
    ++seed_;
}

void ScriptedFramebufferSurface::setPixel(int x, int y, std::uint8_t blue, std::uint8_t green, std::uint8_t red)
{
    std::lock_guard guard(lock_);
    const std::size_t at = (static_cast<std::size_t>(y) * width_ + x) * 4;
    pixels_[at] = blue;
    pixels_[at + 1] = green;
    pixels_[at + 2] = red;
    ++seed_;
}

std::shared_ptr<FramebufferSurface> ScriptedDisplay::framebufferSurface()
{
    std::lock_guard guard(lock_);
    return surface_;
}

bool ScriptedDisplay::registerDamageCallback(const std::string& uuid, std::function<void()> callback)
{
    std::lock_guard guard(lock_);
    if (!supportsDamage_)
        return false;
    callbacks_[uuid] = std::move(callback);
    return true;
}

void ScriptedDisplay::unregisterDamageCallback(const std::string& uuid)
{
    std::lock_guard guard(lock_);
    callbacks_.erase(uuid);
}

void ScriptedDisplay::setSurface(std::shared_ptr<ScriptedFramebufferSurface> surface)
{
    std::lock_guard guard(lock_);
    surface_ = std::move(surface);
}

std::shared_ptr<ScriptedFramebufferSurface> ScriptedDisplay::surface()
{
    std::lock_guard guard(lock_);
    return surface_;
}

void ScriptedDisplay::paint(std::uint8_t blue, std::uint8_t green, std::uint8_t red)
{
    std::vector<std::function<void()>> callbacks;
    {
        std::lock_guard guard(lock_);
        if (surface_)
            surface_->fill(blue, green, red);
        for (const auto& [uuid, callback] : callbacks_)
            callbacks.push_back(callback);
    }
    for (const auto& callback : callbacks)
        callback();
}

std::size_t ScriptedDisplay::damageCallbackCount()
{
    std::lock_guard guard(lock_);
    return callbacks_.size();
}

} // namespace orvane::simhelper
