#pragma once
// A region of a window at the capture's full resolution, optionally scaled up, so that small
// targets on large screens can be read: "zoom" asks for a rectangle in window points; the
// capture's pixels under it are cut out and enlarged by a whole or fractional factor.

#include "platform/geometry.hpp"
#include "core/protocol/json_value.hpp"
#include "platform/pixel_image.hpp"

#include <optional>

namespace orvane::WindowZoom {

inline constexpr double maximumScale = 8;
// The zoomed image's longest side, in pixels.
inline constexpr int maximumSidePixels = 4096;

struct Request {
    // Window points, relative to the window's top-left corner.
    Rect region;
    double scale = 1;
};

// "x", "y", "w", "h" (window points; the size positive) and "scale" (1 to maximumScale, 1 when
// absent); throws "invalid_argument".
Request requestOf(const JSONParams& params);

// The pixels of `image` (a capture of a window `windowSize` points large) under the region, the
// region clipped to the window; absent when nothing of it is inside.
std::optional<PixelImage> cropped(const PixelImage& image, Size windowSize, const Rect& region);

// The pixel size of the crop scaled by `scale`; throws "invalid_argument" when a side would
// pass maximumSidePixels.
struct PixelSize {
    int width = 0;
    int height = 0;
};
PixelSize zoomedSize(const PixelImage& crop, double scale);

} // namespace orvane::WindowZoom
