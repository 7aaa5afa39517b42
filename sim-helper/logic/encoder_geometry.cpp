#include "logic/encoder_geometry.hpp"

#include <algorithm>
#include <cmath>

namespace orvane::simhelper {

PixelSize EncoderGeometry::fitWithin(PixelSize upright, std::int64_t maxDim)
{
    const std::int64_t longest = std::max(upright.width, upright.height);
    if (maxDim >= longest || longest <= 0)
        return upright;
    const double scale = static_cast<double>(maxDim) / static_cast<double>(longest);
    // std::round rounds halves away from zero.
    return {static_cast<std::int64_t>(std::round(static_cast<double>(upright.width) * scale)),
        static_cast<std::int64_t>(std::round(static_cast<double>(upright.height) * scale))};
}

PixelSize EncoderGeometry::targetSize(PixelSize source, std::int64_t maxDim, std::int64_t rotation)
{
    PixelSize size = fitWithin(DeviceOrientation::uprightSize(source, rotation), std::max(maxDim, smallestMaxDim));
    auto even = [](std::int64_t side) { return std::max<std::int64_t>(side, 2) & ~std::int64_t{1}; };
    return {even(size.width), even(size.height)};
}

} // namespace orvane::simhelper
