#include "core/perception/bounded_png.hpp"

#include <algorithm>
#include <cmath>

namespace orvane {

namespace {

// A computed side below 2 pixels becomes 1.
int scaledSide(double scale, int side)
{
    const int value = static_cast<int>(std::trunc(scale * side));
    return value < 2 ? 1 : value;
}

} // namespace

std::optional<BoundedPNG> boundedPngData(ImageCodec& codec, const PixelImage& image)
{
    using namespace BoundedPng;
    auto full = codec.encodePng(image);
    if (!full)
        return std::nullopt;
    if (full->size() <= maximumBytes)
        return BoundedPNG{std::move(*full), image.width, image.height};

    std::optional<BoundedPNG> smallest;
    double scale = std::min(firstStepLongestSidePixels / std::max(image.width, image.height), 1.0);
    while (scale >= smallestScale) {
        const int width = scaledSide(scale, image.width);
        const int height = scaledSide(scale, image.height);
        auto smaller = codec.scaled(image, width, height);
        if (!smaller)
            break;
        auto png = codec.encodePng(*smaller);
        if (!png)
            break;
        if (png->size() <= maximumBytes)
            return BoundedPNG{std::move(*png), width, height};
        smallest = BoundedPNG{std::move(*png), width, height};
        scale *= shrinkFactorPerStep;
    }
    if (smallest)
        return smallest;
    return BoundedPNG{std::move(*full), image.width, image.height};
}

} // namespace orvane
