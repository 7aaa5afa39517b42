#pragma once
// boundedPngData keeps a screenshot's PNG small enough for one answer line: a PNG within the
// byte bound is returned as it is; a larger one is re-encoded from a copy brought to at most
// 1280 pixels on its longer side, then 15 % smaller per step down to a quarter of the full
// size. The bound is a target: when no step reaches it, the smallest PNG tried is returned.
// Pure logic over the image codec.

#include "platform/pixel_image.hpp"
#include "platform/image_codec.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace orvane {

struct BoundedPNG {
    std::vector<std::uint8_t> data;
    int width = 0;
    int height = 0;
};

namespace BoundedPng {

inline constexpr std::size_t maximumBytes = 900'000;
inline constexpr double firstStepLongestSidePixels = 1280;
inline constexpr double shrinkFactorPerStep = 0.85;
inline constexpr double smallestScale = 0.25;

} // namespace BoundedPng

std::optional<BoundedPNG> boundedPngData(ImageCodec& codec, const PixelImage& image);

} // namespace orvane
