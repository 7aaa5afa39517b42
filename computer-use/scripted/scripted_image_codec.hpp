#pragma once
// An image codec for tests whose output sizes are exactly predictable. PNG is real and
// decodable by any reader, but stored without compression (so its size follows from the
// pixel count); JPEG is a stand-in: the start and end markers around the pixel size in text;
// scaling picks nearest pixels. Each operation can be made to fail, and encodes are counted.
// Thread-safe.

#include "platform/image_codec.hpp"

#include <atomic>
#include <vector>

namespace orvane {

class ScriptedImageCodec final : public ImageCodec {
public:
    // The exact size of encodePng's output for an image of this size.
    static std::size_t storedPngSize(int width, int height);

    std::atomic<bool> pngFails{false};
    std::atomic<bool> jpegFails{false};
    std::atomic<bool> scalingFails{false};
    std::atomic<int> pngEncodes{0};

    std::optional<std::vector<std::uint8_t>> encodePng(const PixelImage& image) override;
    std::optional<std::vector<std::uint8_t>> encodeJpeg(const PixelImage& image, double quality) override;
    std::optional<PixelImage> decodePng(std::span<const std::uint8_t> data) override;
    std::optional<PixelImage> decodeJpeg(std::span<const std::uint8_t> data) override;
    std::optional<PixelImage> scaled(const PixelImage& image, int width, int height) override;
};

} // namespace orvane
