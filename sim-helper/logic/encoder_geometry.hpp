#pragma once
// The encoded size of a stream frame: the framebuffer turned upright, scaled so that its
// longer side is at most the stream's maximum dimension (never up), each side even and at
// least 2 pixels.

#include <cstdint>

#include "logic/device_orientation.hpp"

namespace orvane::simhelper::EncoderGeometry {

inline constexpr std::int64_t smallestMaxDim = 64;

// `rotation` is already normalised to 0...359.
PixelSize targetSize(PixelSize source, std::int64_t maxDim, std::int64_t rotation);
// Scales an upright size down so that its longer side is at most `maxDim`; never up.
PixelSize fitWithin(PixelSize upright, std::int64_t maxDim);

} // namespace orvane::simhelper::EncoderGeometry
