#pragma once
// PixelImage: a bitmap in memory, 8 bits per channel in B, G, R, A byte order (the order X11
// and the scaler use), rows packed without padding, alpha not premultiplied. A plain value;
// captured images are shared read-only through CapturedImage.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orvane {

struct PixelImage {
    static constexpr int bytesPerPixel = 4;

    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bgra;

    // An opaque image of one colour.
    static PixelImage filled(int width, int height, std::uint8_t blue, std::uint8_t green, std::uint8_t red)
    {
        PixelImage image{width, height, {}};
        image.bgra.resize(image.byteCount());
        for (std::size_t offset = 0; offset < image.bgra.size(); offset += bytesPerPixel) {
            image.bgra[offset] = blue;
            image.bgra[offset + 1] = green;
            image.bgra[offset + 2] = red;
            image.bgra[offset + 3] = 255;
        }
        return image;
    }

    std::size_t stride() const { return static_cast<std::size_t>(width) * bytesPerPixel; }
    std::size_t byteCount() const { return stride() * static_cast<std::size_t>(height); }
    bool isValid() const { return width > 0 && height > 0 && bgra.size() == byteCount(); }
    bool operator==(const PixelImage&) const = default;
};

} // namespace orvane
