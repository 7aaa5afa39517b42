#pragma once
// Image encoding, decoding and scaling. These are libraries, not platform services, but they
// sit behind this small interface so that the core stays free of them and they can be
// measured and swapped. Calls never throw: a failure is absent. Implementations keep no state
// between calls and are safe from any thread.

#include "platform/pixel_image.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace orvane {

class ImageCodec {
public:
    virtual ~ImageCodec() = default;

    virtual std::optional<std::vector<std::uint8_t>> encodePng(const PixelImage& image) = 0;
    // quality 0…1.
    virtual std::optional<std::vector<std::uint8_t>> encodeJpeg(const PixelImage& image, double quality) = 0;
    virtual std::optional<PixelImage> decodePng(std::span<const std::uint8_t> data) = 0;
    virtual std::optional<PixelImage> decodeJpeg(std::span<const std::uint8_t> data) = 0;
    // A resampled copy; smooth filtering, as a screenshot reader expects.
    virtual std::optional<PixelImage> scaled(const PixelImage& image, int width, int height) = 0;
};

} // namespace orvane
