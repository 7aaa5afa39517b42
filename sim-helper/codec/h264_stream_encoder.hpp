#pragma once
// The stream's H.264 encoder (x264): each frame is the framebuffer rotated upright, scaled to
// the stream's maximum dimension, converted to I420 (libyuv) and encoded as one Annex-B access
// unit, with the sequence and picture parameter sets in front of every key frame. Main
// profile with CABAC, zero-latency tuning (no B-frames, no lookahead, one thread: every call
// returns its own frame), average bit rate, a key frame at least every 2 × fps frames.
//
// The encoder is rebuilt whenever the framebuffer size, the encoded size or the rotation
// changes, so a rotation always starts a fresh stream whose first frame is a key frame.
//
// Thread rules: every method takes the encoder's lock; `encode` runs on the stream queue,
// `invalidate` may come from the command thread.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "runtime/device_runtime.hpp"

namespace orvane::simhelper {

struct EncodedFrame {
    std::string data; // Annex-B
    PixelSize size;
    bool isKeyframe = false;
};

class H264StreamEncoder {
public:
    H264StreamEncoder(std::int64_t fps = 60, std::int64_t bitrate = 4000000);
    ~H264StreamEncoder();
    H264StreamEncoder(const H264StreamEncoder&) = delete;
    H264StreamEncoder& operator=(const H264StreamEncoder&) = delete;

    std::optional<EncodedFrame> encode(FramebufferSurface& surface, std::int64_t maxDim, bool forceKeyframe, std::int64_t rotationAngle);
    std::optional<EncodedFrame> encodePixels(const FramebufferPixels& pixels, std::int64_t maxDim, bool forceKeyframe,
        std::int64_t rotationAngle);
    // Clamps fps to 1...120 and the bit rate to 250000...20000000 and retunes a live encoder.
    void updateParams(std::int64_t fps, std::int64_t bitrate);
    // Drops the encoder and its buffers; fps, bit rate and the frame index stay.
    void invalidate();

    std::int64_t fps() const;
    std::int64_t bitrate() const;
    // How many times an encoder was built (a rebuild restarts the stream with a key frame).
    std::int64_t buildCount() const;

    // x264 is a software encoder: the platform's hardware encoder is never available here.
    static bool probeHardwareEncodeSupport() { return false; }

private:
    struct X264Session;

    bool buildLocked(PixelSize target, std::int64_t rotation, PixelSize source);
    void invalidateLocked();

    mutable std::mutex lock_;
    std::unique_ptr<X264Session> session_;
    PixelSize configuredSize_;
    std::int64_t configuredRotation_ = 0;
    PixelSize configuredSource_;
    std::int64_t frameIndex_ = 0;
    std::int64_t fps_;
    std::int64_t bitrate_;
    std::int64_t buildCount_ = 0;
    std::vector<std::uint8_t> scaled_;
    std::vector<std::uint8_t> rotated_;
};

} // namespace orvane::simhelper
