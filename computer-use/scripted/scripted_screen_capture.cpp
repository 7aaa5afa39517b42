#include "scripted_screen_capture.hpp"

namespace orvane {

ScriptedScreenCapture::~ScriptedScreenCapture()
{
    std::unique_lock guard(lock_);
    destroying_ = true;
    changed_.notify_all();
    changed_.wait(guard, [this] { return inFlight_ == 0; });
}

void ScriptedScreenCapture::setWindowBehaviour(std::uint32_t windowId, ScriptedCaptureBehaviour behaviour)
{
    std::lock_guard guard(lock_);
    windowBehaviours_[windowId] = behaviour;
}

void ScriptedScreenCapture::setWindowImage(std::uint32_t windowId, PixelImage image)
{
    std::lock_guard guard(lock_);
    windowImages_[windowId] = std::move(image);
}

void ScriptedScreenCapture::setMainDisplayBehaviour(ScriptedCaptureBehaviour behaviour)
{
    std::lock_guard guard(lock_);
    mainDisplayBehaviour_ = behaviour;
}

void ScriptedScreenCapture::setMainDisplayImage(PixelImage image)
{
    std::lock_guard guard(lock_);
    mainDisplayImage_ = std::move(image);
}

void ScriptedScreenCapture::onCaptureStarted(std::function<void()> hook)
{
    std::lock_guard guard(lock_);
    startHook_ = std::move(hook);
}

void ScriptedScreenCapture::releaseHangs()
{
    std::lock_guard guard(lock_);
    ++releaseGeneration_;
    changed_.notify_all();
}

std::vector<ScriptedWindowCaptureCall> ScriptedScreenCapture::windowCalls() const
{
    std::lock_guard guard(lock_);
    return windowCalls_;
}

std::vector<std::vector<std::uint32_t>> ScriptedScreenCapture::mainDisplayCalls() const
{
    std::lock_guard guard(lock_);
    return mainDisplayCalls_;
}

bool ScriptedScreenCapture::behave(ScriptedCaptureBehaviour behaviour, const std::stop_token& stop)
{
    std::function<void()> hook;
    {
        std::lock_guard guard(lock_);
        hook = startHook_;
    }
    if (hook)
        hook();
    if (behaviour == ScriptedCaptureBehaviour::succeed || behaviour == ScriptedCaptureBehaviour::fail)
        return behaviour == ScriptedCaptureBehaviour::succeed;
    const bool honourStop = behaviour == ScriptedCaptureBehaviour::hang;
    // The callback is registered before the lock is taken so that it is unregistered after
    // the lock is released: it takes the lock itself.
    std::stop_callback wake(stop, [this] {
        std::lock_guard wakeGuard(lock_);
        changed_.notify_all();
    });
    std::unique_lock guard(lock_);
    const auto generation = releaseGeneration_;
    changed_.wait(guard, [&] { return destroying_ || releaseGeneration_ != generation || (honourStop && stop.stop_requested()); });
    return !honourStop && !destroying_;
}

std::optional<CapturedImage> ScriptedScreenCapture::captureWindow(std::uint32_t windowId, const Rect&, int pixelWidth, int pixelHeight,
    std::stop_token stop)
{
    ScriptedCaptureBehaviour behaviour;
    std::optional<PixelImage> fixed;
    {
        std::lock_guard guard(lock_);
        ++inFlight_;
        windowCalls_.push_back({windowId, pixelWidth, pixelHeight});
        auto found = windowBehaviours_.find(windowId);
        behaviour = found == windowBehaviours_.end() ? ScriptedCaptureBehaviour::succeed : found->second;
        if (auto image = windowImages_.find(windowId); image != windowImages_.end())
            fixed = image->second;
    }
    const bool succeeded = behave(behaviour, stop);
    std::optional<CapturedImage> result;
    if (succeeded) {
        auto image = fixed ? std::move(*fixed) : PixelImage::filled(pixelWidth, pixelHeight, 200, 180, 160);
        result = CapturedImage{std::make_shared<const PixelImage>(std::move(image)), engineName};
    }
    std::lock_guard guard(lock_);
    --inFlight_;
    changed_.notify_all();
    return result;
}

std::optional<CapturedImage> ScriptedScreenCapture::captureMainDisplay(const std::vector<std::uint32_t>& excludedWindows, std::stop_token stop)
{
    ScriptedCaptureBehaviour behaviour;
    PixelImage image;
    {
        std::lock_guard guard(lock_);
        ++inFlight_;
        mainDisplayCalls_.push_back(excludedWindows);
        behaviour = mainDisplayBehaviour_;
        image = mainDisplayImage_;
    }
    const bool succeeded = behave(behaviour, stop);
    std::optional<CapturedImage> result;
    if (succeeded)
        result = CapturedImage{std::make_shared<const PixelImage>(std::move(image)), engineName};
    std::lock_guard guard(lock_);
    --inFlight_;
    changed_.notify_all();
    return result;
}

} // namespace orvane
