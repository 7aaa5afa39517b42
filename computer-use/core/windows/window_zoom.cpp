#include "core/windows/window_zoom.hpp"

#include "core/protocol/parameter_readers.hpp"
#include "core/protocol/provider_error.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace orvane::WindowZoom {

Request requestOf(const JSONParams& params)
{
    Request request;
    const double x = requiredNumber(params, "x");
    const double y = requiredNumber(params, "y");
    const double width = requiredNumber(params, "w");
    const double height = requiredNumber(params, "h");
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(width) || !std::isfinite(height) || width <= 0 || height <= 0)
        throw ProviderError::coded("invalid_argument", "the region needs finite x and y and a positive w and h");
    request.region = Rect{{x, y}, {width, height}};
    if (const auto scale = optionalNumber(params, "scale")) {
        if (!std::isfinite(*scale) || *scale < 1 || *scale > maximumScale)
            throw ProviderError::coded("invalid_argument", "scale must be from 1 to " + std::to_string(static_cast<int>(maximumScale)));
        request.scale = *scale;
    }
    return request;
}

std::optional<PixelImage> cropped(const PixelImage& image, Size windowSize, const Rect& region)
{
    if (!image.isValid() || windowSize.width <= 0 || windowSize.height <= 0)
        return std::nullopt;
    const double perPointX = image.width / windowSize.width;
    const double perPointY = image.height / windowSize.height;
    const int left = std::clamp(static_cast<int>(std::floor(region.origin.x * perPointX)), 0, image.width);
    const int top = std::clamp(static_cast<int>(std::floor(region.origin.y * perPointY)), 0, image.height);
    const int right = std::clamp(static_cast<int>(std::ceil((region.origin.x + region.size.width) * perPointX)), 0, image.width);
    const int bottom = std::clamp(static_cast<int>(std::ceil((region.origin.y + region.size.height) * perPointY)), 0, image.height);
    if (right <= left || bottom <= top)
        return std::nullopt;
    PixelImage crop{right - left, bottom - top, {}};
    crop.bgra.resize(crop.byteCount());
    for (int row = 0; row < crop.height; ++row) {
        const auto* source = image.bgra.data() + static_cast<std::size_t>(top + row) * image.stride()
            + static_cast<std::size_t>(left) * PixelImage::bytesPerPixel;
        std::memcpy(crop.bgra.data() + static_cast<std::size_t>(row) * crop.stride(), source, crop.stride());
    }
    return crop;
}

PixelSize zoomedSize(const PixelImage& crop, double scale)
{
    const PixelSize size{static_cast<int>(std::lround(crop.width * scale)), static_cast<int>(std::lround(crop.height * scale))};
    if (size.width > maximumSidePixels || size.height > maximumSidePixels)
        throw ProviderError::coded("invalid_argument",
            "the zoomed image would be " + std::to_string(size.width) + "x" + std::to_string(size.height) + " pixels; at most "
                + std::to_string(maximumSidePixels) + " on a side: ask for a smaller region or scale");
    return {std::max(size.width, 1), std::max(size.height, 1)};
}

} // namespace orvane::WindowZoom
