#pragma once
// Screen capture for tests. By default every window capture succeeds with an image of the
// requested pixel size and the main display answers a fixed image; a test can make a capture
// fail or hang, give a window a fixed image, and run a hook as each capture starts (on the
// capturing thread), for example to move a ScriptedClock past a bound. A hanging capture
// returns when its stop token is triggered, when releaseHangs() is called, or when the object
// is destroyed; the destructor waits until every capture has left. Thread-safe.

#include "platform/screen_capture.hpp"

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>

namespace orvane {

enum class ScriptedCaptureBehaviour {
    succeed,
    fail,
    // Blocks until stopped or released, then fails.
    hang,
    // Blocks until released (ignoring the stop token), then succeeds: a late result.
    hangIgnoringStop,
};

struct ScriptedWindowCaptureCall {
    std::uint32_t windowId = 0;
    int pixelWidth = 0;
    int pixelHeight = 0;
    bool operator==(const ScriptedWindowCaptureCall&) const = default;
};

class ScriptedScreenCapture final : public ScreenCapture {
public:
    static constexpr const char* engineName = "scripted";

    ~ScriptedScreenCapture() override;

    void setWindowBehaviour(std::uint32_t windowId, ScriptedCaptureBehaviour behaviour);
    void setWindowImage(std::uint32_t windowId, PixelImage image);
    void setMainDisplayBehaviour(ScriptedCaptureBehaviour behaviour);
    void setMainDisplayImage(PixelImage image);
    void onCaptureStarted(std::function<void()> hook);
    void releaseHangs();

    std::vector<ScriptedWindowCaptureCall> windowCalls() const;
    std::vector<std::vector<std::uint32_t>> mainDisplayCalls() const;

    std::optional<CapturedImage> captureWindow(std::uint32_t windowId, const Rect& bounds, int pixelWidth, int pixelHeight,
        std::stop_token stop) override;
    std::optional<CapturedImage> captureMainDisplay(const std::vector<std::uint32_t>& excludedWindows, std::stop_token stop) override;

private:
    // Runs the behaviour; answers whether the capture succeeds.
    bool behave(ScriptedCaptureBehaviour behaviour, const std::stop_token& stop);

    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::map<std::uint32_t, ScriptedCaptureBehaviour> windowBehaviours_;
    std::map<std::uint32_t, PixelImage> windowImages_;
    ScriptedCaptureBehaviour mainDisplayBehaviour_ = ScriptedCaptureBehaviour::succeed;
    PixelImage mainDisplayImage_ = PixelImage::filled(1440, 900, 40, 40, 40);
    std::function<void()> startHook_;
    std::vector<ScriptedWindowCaptureCall> windowCalls_;
    std::vector<std::vector<std::uint32_t>> mainDisplayCalls_;
    std::uint64_t releaseGeneration_ = 0;
    int inFlight_ = 0;
    bool destroying_ = false;
};

} // namespace orvane
