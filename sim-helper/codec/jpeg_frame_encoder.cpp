#include "codec/jpeg_frame_encoder.hpp"

#include <algorithm>
#include <cmath>

#include <libyuv/rotate_argb.h>
#include <libyuv/scale_argb.h>
#include <turbojpeg.h>

#include "codec/libyuv_rotation.hpp"
#include "logic/encoder_geometry.hpp"

namespace orvane::simhelper {

JpegFrameEncoder::JpegFrameEncoder() : compressor_(tjInitCompress()) {}

JpegFrameEncoder::~JpegFrameEncoder()
{
    if (compressor_)
        tjDestroy(compressor_);
}

int JpegFrameEncoder::turboQuality(double quality)
{
    if (!std::isfinite(quality))
        return 100;
    return static_cast<int>(std::clamp(std::lround(quality * 100.0), 1L, 100L));
}

std::variant<JpegPicture, JpegEncodeError> JpegFrameEncoder::encode(const FramebufferPixels& pixels, std::int64_t rotation, double quality,
    std::int64_t maxDim)
{
    if (!pixels.data || pixels.width < 1 || pixels.height < 1 || pixels.bytesPerRow < pixels.width * 4
        || static_cast<std::size_t>(pixels.bytesPerRow) * static_cast<std::size_t>(pixels.height) > pixels.allocationSize)
        return JpegEncodeError::badLayout;
    if (!compressor_)
        return JpegEncodeError::compressorUnavailable;

    const PixelSize native{pixels.width, pixels.height};
    const PixelSize upright = DeviceOrientation::uprightSize(native, rotation);
    const PixelSize target = maxDim >= 1 ? EncoderGeometry::fitWithin(upright, maxDim) : upright;
    // Scale in the native orientation first, so that the rotation moves the fewer pixels.
    const PixelSize scaledNative = DeviceOrientation::uprightSize(target, rotation);

    const std::uint8_t* source = pixels.data;
    int sourceStride = pixels.bytesPerRow;
    if (scaledNative != native) {
        scaled_.resize(static_cast<std::size_t>(scaledNative.width * scaledNative.height * 4));
        libyuv::ARGBScale(source, sourceStride, pixels.width, pixels.height, scaled_.data(), static_cast<int>(scaledNative.width * 4),
            static_cast<int>(scaledNative.width), static_cast<int>(scaledNative.height), libyuv::kFilterBox);
        source = scaled_.data();
        sourceStride = static_cast<int>(scaledNative.width * 4);
    }
    if (rotation != 0) {
        rotated_.resize(static_cast<std::size_t>(target.width * target.height * 4));
        libyuv::ARGBRotate(source, sourceStride, rotated_.data(), static_cast<int>(target.width * 4), static_cast<int>(scaledNative.width),
            static_cast<int>(scaledNative.height), libyuvRotation(rotation));
        source = rotated_.data();
        sourceStride = static_cast<int>(target.width * 4);
    }

    unsigned char* jpeg = nullptr;
    unsigned long jpegSize = 0;
    const int status = tjCompress2(compressor_, source, static_cast<int>(target.width), sourceStride, static_cast<int>(target.height),
        TJPF_BGRA, &jpeg, &jpegSize, TJSAMP_420, turboQuality(quality), TJFLAG_FASTDCT);
    if (status != 0 || !jpeg) {
        if (jpeg)
            tjFree(jpeg);
        return JpegEncodeError::compressionFailed;
    }
    JpegPicture picture{std::string(reinterpret_cast<const char*>(jpeg), jpegSize), target};
    tjFree(jpeg);
    return picture;
}

} // namespace orvane::simhelper
