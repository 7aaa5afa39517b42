#pragma once
// Turns a framebuffer into a JPEG: rotated upright (libyuv), scaled down so that the longer
// side is at most a maximum dimension (libyuv, never up), then compressed (TurboJPEG).
//
// Thread rules: one encoder per thread; it keeps its compressor and scratch buffers between
// frames.

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "runtime/device_runtime.hpp"

namespace orvane::simhelper {

enum class JpegEncodeError { badLayout, compressorUnavailable, compressionFailed };

struct JpegPicture {
    std::string bytes;
    PixelSize encodedSize; // the JPEG's own size
};

class JpegFrameEncoder {
public:
    JpegFrameEncoder();
    ~JpegFrameEncoder();
    JpegFrameEncoder(const JpegFrameEncoder&) = delete;
    JpegFrameEncoder& operator=(const JpegFrameEncoder&) = delete;

    // `quality` is 0...1; `maxDim` below 1 means no limit; `rotation` is 0, 90, 180 or 270.
    std::variant<JpegPicture, JpegEncodeError> encode(const FramebufferPixels& pixels, std::int64_t rotation, double quality,
        std::int64_t maxDim);

    // The TurboJPEG quality (1...100) for a 0...1 quality.
    static int turboQuality(double quality);

private:
    void* compressor_ = nullptr; // tjhandle
    std::vector<std::uint8_t> scaled_;
    std::vector<std::uint8_t> rotated_;
};

} // namespace orvane::simhelper
