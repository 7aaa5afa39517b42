// SimHelperSession: the device's display, stills and the frame stream.
#include <chrono>
#include <random>

#include "logic/base64.hpp"
#include "session/sim_helper_session.hpp"

namespace orvane::simhelper {

namespace {

std::uint64_t monotonicNowNs()
{
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

std::string randomUuid()
{
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    std::uniform_int_distribution<int> nibble(0, 15);
    std::string uuid = "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx";
    for (char& c : uuid) {
        if (c == 'x')
            c = "0123456789ABCDEF"[nibble(generator)];
        if (c == 'y')
            c = "89AB"[nibble(generator) & 3];
    }
    return uuid;
}

} // namespace

std::shared_ptr<Device> SimHelperSession::resolveSimDevice(const std::string& udid)
{
    return runtime_.lookupDevice(udid).device;
}

std::shared_ptr<DisplayDescriptor> SimHelperSession::resolveDisplayDescriptor(const std::string& udid)
{
    auto device = resolveSimDevice(udid);
    return device ? device->resolveDisplayDescriptor() : nullptr;
}

std::shared_ptr<FramebufferSurface> SimHelperSession::resolveFramebufferSurface(const std::string& udid)
{
    {
        std::lock_guard guard(deviceLock_);
        // The cached display belongs to the attached device; another UDID gets its own.
        if (attachedUdid_ != udid) {
            auto descriptor = resolveDisplayDescriptor(udid);
            return descriptor ? descriptor->framebufferSurface() : nullptr;
        }
        if (displayDescriptor_)
            if (auto surface = displayDescriptor_->framebufferSurface())
                return surface;
        unregisterDisplayCallbacksLocked();
    }
    // The display no longer yields a surface (for example after it was restarted): resolve it
    // again outside the lock, since that may talk to the platform.
    auto descriptor = resolveDisplayDescriptor(udid);
    std::lock_guard guard(deviceLock_);
    if (attachedUdid_ == udid)
        displayDescriptor_ = descriptor;
    return descriptor ? descriptor->framebufferSurface() : nullptr;
}

PixelSize SimHelperSession::currentLogicalDimensions(const std::string& udid)
{
    auto surface = resolveFramebufferSurface(udid);
    if (!surface)
        return {};
    return DeviceOrientation::uprightSize({surface->width(), surface->height()}, currentAngle());
}

CaptureResult SimHelperSession::captureFramebufferJpegData(const std::string& udid, double quality, std::int64_t maxDim,
    JpegFrameEncoder& encoder)
{
    CaptureResult result;
    auto surface = resolveFramebufferSurface(udid);
    if (!surface) {
        result.error = "IOSurface framebuffer not bound for headless device";
        return result;
    }
    const std::int64_t angle = currentAngle();
    const bool read = surface->readPixels([&](const FramebufferPixels& pixels) {
        if (pixels.width < 1 || pixels.height < 1 || pixels.bytesPerRow < 1 || pixels.allocationSize < 1) {
            result.error = "IOSurface has empty dimensions";
            return;
        }
        auto encoded = encoder.encode(pixels, angle, quality, maxDim);
        if (auto* error = std::get_if<JpegEncodeError>(&encoded)) {
            switch (*error) {
            case JpegEncodeError::badLayout:
                result.error = "Failed to build CGImage from IOSurface";
                break;
            case JpegEncodeError::compressorUnavailable:
                result.error = "Failed to create JPEG CGImageDestination";
                break;
            case JpegEncodeError::compressionFailed:
                result.error = "Failed to finalize JPEG image";
                break;
            }
            return;
        }
        // The size reported is the upright source's, not the possibly smaller JPEG's.
        const PixelSize upright = DeviceOrientation::uprightSize({pixels.width, pixels.height}, angle);
        result.data = std::move(std::get<JpegPicture>(encoded).bytes);
        result.width = upright.width;
        result.height = upright.height;
    });
    if (!read)
        result.error = "Failed to create CGDataProvider from IOSurface";
    return result;
}

void SimHelperSession::startStream(std::string codec, std::int64_t fps, std::int64_t maxDim, std::int64_t bitrate)
{
    stopStream();
    streamQueue_.sync([&] {
        streamCodec_ = std::move(codec);
        streamFps_ = fps;
        streamMaxDim_ = maxDim;
        streamBitrate_ = bitrate;
        streamPaused_ = false;
        emission_ = {true, 0, 0};
        h264Encoder_.updateParams(fps, bitrate);
    });
    registerDisplayCallbacksIfAvailable();
    bool damageActive = false;
    {
        std::lock_guard guard(deviceLock_);
        damageActive = damageCallbackActive_;
    }
    // The forced key frame is queued before the timer starts, so that the timer's first tick
    // finds it sent instead of sending a second key frame.
    scheduleForcedKeyframe();
    const auto period = std::chrono::milliseconds(StreamPacing::timerPeriodMs(damageActive, fps));
    streamQueue_.startTimer(std::chrono::milliseconds(0), period, [this] { emitStreamFrameIfNeeded(false); });
}

void SimHelperSession::stopStream()
{
    unregisterDisplayCallbacks();
    streamQueue_.sync([this] {
        streamQueue_.cancelTimer();
        streamPaused_ = true;
    });
    h264Encoder_.invalidate();
}

void SimHelperSession::scheduleForcedKeyframe()
{
    // Coalesced: a burst of key-frame requests costs one forced frame, not a queue of them.
    if (forcedEmissionQueued_.exchange(true))
        return;
    streamQueue_.async([this] {
        forcedEmissionQueued_ = false;
        emission_.pendingForceKeyframe = true;
        emitStreamFrameIfNeeded(true);
    });
}

void SimHelperSession::scheduleDamageEmission()
{
    if (damageEmissionQueued_.exchange(true))
        return;
    streamQueue_.async([this] {
        damageEmissionQueued_ = false;
        emitStreamFrameIfNeeded(false);
    });
}

void SimHelperSession::emitStreamFrameIfNeeded(bool force)
{
    if (streamPaused_)
        return;
    auto udid = attachedUdid();
    if (!udid)
        return;
    auto surface = resolveFramebufferSurface(*udid);
    if (!surface)
        return;
    const std::uint32_t seed = surface->seed();
    const std::uint64_t now = monotonicNowNs();
    if (!StreamPacing::shouldEmit(emission_, force, seed, now, streamFps_)) {
        // A change that came too soon goes out when the interval ends (one such wait at a time).
        if (auto wait = StreamPacing::deferralNs(emission_, seed, now, streamFps_); wait && !deferredEmissionQueued_.exchange(true)) {
            streamQueue_.asyncAfter(std::chrono::nanoseconds(*wait), [this] {
                deferredEmissionQueued_ = false;
                emitStreamFrameIfNeeded(false);
            });
        }
        return;
    }
    const bool keyframe = emission_.pendingForceKeyframe;
    emission_ = {false, seed, force ? now : StreamPacing::sentTimestampNs(emission_.lastSentTimestampNs, now, streamFps_)};

    if (streamCodec_ == "h264") {
        if (auto frame = h264Encoder_.encode(*surface, streamMaxDim_, keyframe, currentAngle())) {
            const std::uint64_t seq = ++frameSeq_;
            // H.264 frames travel only in binary frames; in JSON mode the frame is dropped.
            if (output_.binaryMode())
                output_.writeBinaryFrame(FrameKind::streamFrame, FrameCodec::h264,
                    FrameFlags::forPicture(frame->isKeyframe, frame->size.width, frame->size.height), seq, frame->size.width,
                    frame->size.height, frame->data);
            return;
        }
    }
    auto capture = captureFramebufferJpegData(*udid, CommandParameters::streamJpegQuality, streamMaxDim_, streamJpegEncoder_);
    if (!capture.data)
        return;
    const std::uint64_t seq = ++frameSeq_;
    if (output_.binaryMode()) {
        output_.writeBinaryFrame(FrameKind::streamFrame, FrameCodec::jpeg, FrameFlags::forPicture(true, capture.width, capture.height), seq,
            capture.width, capture.height, *capture.data);
        return;
    }
    output_.writeJSON(HelperRecords::streamFrameEvent(FramePayload{seq, capture.width, capture.height, Base64::encode(*capture.data)}));
}

void SimHelperSession::registerDisplayCallbacksIfAvailable()
{
    std::lock_guard guard(deviceLock_);
    unregisterDisplayCallbacksLocked();
    if (!attachedUdid_)
        return;
    if (!displayDescriptor_) {
        // Resolving under the lock keeps the descriptor and its registration in step.
        displayDescriptor_ = resolveDisplayDescriptor(*attachedUdid_);
    }
    if (!displayDescriptor_)
        return;
    auto uuid = randomUuid();
    if (displayDescriptor_->registerDamageCallback(uuid, [this] { scheduleDamageEmission(); })) {
        damageCallbackUuid_ = uuid;
        damageCallbackTarget_ = displayDescriptor_;
        damageCallbackActive_ = true;
    } else {
        damageCallbackActive_ = false;
    }
}

void SimHelperSession::unregisterDisplayCallbacks()
{
    std::lock_guard guard(deviceLock_);
    unregisterDisplayCallbacksLocked();
}

void SimHelperSession::unregisterDisplayCallbacksLocked()
{
    if (damageCallbackUuid_)
        if (auto target = damageCallbackTarget_.lock())
            target->unregisterDamageCallback(*damageCallbackUuid_);
    damageCallbackUuid_.reset();
    damageCallbackTarget_.reset();
    damageCallbackActive_ = false;
}

void SimHelperSession::emitSurfaceChanged(const std::string& udid, std::int64_t angle)
{
    const PixelSize size = currentLogicalDimensions(udid);
    const bool landscape = DeviceOrientation::isQuarterTurn(angle);
    if (output_.binaryMode()) {
        nlohmann::json payload
            = {{"width", size.width}, {"height", size.height}, {"orientation", HelperRecords::orientationName(angle)}, {"angle", angle}};
        if (auto text = HelperRecords::encode(payload))
            output_.writeBinaryFrame(FrameKind::surfaceChanged, FrameCodec::none, landscape ? FrameFlags::landscape : 0, frameSeq_.load(),
                size.width, size.height, *text);
    }
    scheduleForcedKeyframe();
}

} // namespace orvane::simhelper
