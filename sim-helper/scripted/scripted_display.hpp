#pragma once
// An in-memory display for tests: a BGRA framebuffer the test paints, a seed that changes with
// every paint, and damage callbacks fired by each paint (when the display is set to support
// them).
//
// Thread rules: every method may be called from any thread; callbacks run on the painting
// thread, outside the display's lock.

#include <atomic>
#include <map>
#include <mutex>

#include "runtime/device_runtime.hpp"

namespace orvane::simhelper {

class ScriptedFramebufferSurface final : public FramebufferSurface {
public:
    ScriptedFramebufferSurface(int width, int height);
    int width() const override { return width_; }
    int height() const override { return height_; }
    std::uint32_t seed() const override { return seed_.load(); }
    bool readPixels(const std::function<void(const FramebufferPixels&)>& reader) override;

    // Fills the screen with one colour (B, G, R bytes) and bumps the seed.
    void fill(std::uint8_t blue, std::uint8_t green, std::uint8_t red);
    // Paints one pixel.
    void setPixel(int x, int y, std::uint8_t blue, std::uint8_t green, std::uint8_t red);
    void setReadable(bool readable) { readable_ = readable; }
    int readCount() const { return readCount_.load(); }

private:
    const int width_;
    const int height_;
    mutable std::mutex lock_;
    std::vector<std::uint8_t> pixels_;
    std::atomic<std::uint32_t> seed_{1};
    std::atomic<bool> readable_{true};
    std::atomic<int> readCount_{0};
};

class ScriptedDisplay final : public DisplayDescriptor {
public:
    explicit ScriptedDisplay(std::shared_ptr<ScriptedFramebufferSurface> surface) : surface_(std::move(surface)) {}

    std::shared_ptr<FramebufferSurface> framebufferSurface() override;
    bool registerDamageCallback(const std::string& uuid, std::function<void()> callback) override;
    void unregisterDamageCallback(const std::string& uuid) override;

    void setSupportsDamage(bool supports) { supportsDamage_ = supports; }
    // Unbinds (nothing) or rebinds the framebuffer.
    void setSurface(std::shared_ptr<ScriptedFramebufferSurface> surface);
    std::shared_ptr<ScriptedFramebufferSurface> surface();
    // Fills the screen and reports the damage.
    void paint(std::uint8_t blue, std::uint8_t green, std::uint8_t red);
    std::size_t damageCallbackCount();

private:
    std::mutex lock_;
    std::shared_ptr<ScriptedFramebufferSurface> surface_;
    std::map<std::string, std::function<void()>> callbacks_;
    bool supportsDamage_ = true;
};

} // namespace orvane::simhelper
