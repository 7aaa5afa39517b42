#pragma once
// The image codec of the shipped programs: PNG through libspng, JPEG through TurboJPEG and
// scaling through libyuv's box filter. Opaque images are written as RGB PNGs (smaller and
// faster than RGBA). Screen content (mostly flat: flat panels, text) is written with unfiltered
// PNG rows, which on such images is both smaller and several times faster than choosing a
// filter per row (that choice costs most of the encoding time); other images (photographs,
// gradients) get the per-row filters, which compress them far better. Every library handle lives for one call in an owning wrapper; no state
// is kept, so any thread may call at any time.

#include "platform/image_codec.hpp"

namespace orvane {

class LibraryImageCodec final : public ImageCodec {
public:
    // zlib level for screenshots: speed matters more than the last few percent of size.
    static constexpr int pngCompressionLevel = 3;
    // An image counts as flat when at least 1/2 of its pixels repeat their left neighbour.
    static constexpr std::size_t flatContentShareDivisor = 2;

    enum class PngRowFilters {
        // Every row unfiltered: for flat images.
        none,
        // A filter chosen for each row: for the others.
        adaptive,
    };
    static PngRowFilters rowFiltersFor(const PixelImage& image);
    // Decoded images larger than this on either side are refused.
    static constexpr int maximumDecodedSide = 16384;

    std::optional<std::vector<std::uint8_t>> encodePng(const PixelImage& image) override;
    std::optional<std::vector<std::uint8_t>> encodeJpeg(const PixelImage& image, double quality) override;
    std::optional<PixelImage> decodePng(std::span<const std::uint8_t> data) override;
    std::optional<PixelImage> decodeJpeg(std::span<const std::uint8_t> data) override;
    std::optional<PixelImage> scaled(const PixelImage& image, int width, int height) override;
};

} // namespace orvane
