// The shipped image codec (libspng, libyuv) on images made in the test: PNGs decode to exactly
// the pixels encoded, whichever row filtering the image gets, and flat screen-like images are
// told apart from photograph-like ones at the documented share of repeated pixels.

#include "linux/perception/library_image_codec.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

namespace orvane {
namespace {

using Filters = LibraryImageCodec::PngRowFilters;

// A deterministic value from 0 to 255 that looks random from pixel to pixel.
std::uint8_t noiseAt(int x, int y)
{
    const auto mixed = static_cast<std::uint32_t>(x) * 73856093U ^ static_cast<std::uint32_t>(y) * 19349663U;
    return static_cast<std::uint8_t>((mixed * 2654435761U) >> 24);
}

std::uint8_t* pixelAt(PixelImage& image, int x, int y)
{
    return image.bgra.data() + static_cast<std::size_t>(y) * image.stride() + static_cast<std::size_t>(x) * PixelImage::bytesPerPixel;
}

// Light panels with a dark sidebar and rows of short marks where text would be.
PixelImage screenLike()
{
    auto image = PixelImage::filled(320, 200, 246, 246, 246);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            if (x < image.width / 6)
                pixelAt(image, x, y)[0] = 60;
            else if (y % 24 >= 8 && y % 24 < 18 && x % 100 < 70 && noiseAt(x, y) < 90)
                pixelAt(image, x, y)[1] = 40;
        }
    }
    return image;
}

// Gradients with noise on every pixel.
PixelImage photoLike()
{
    auto image = PixelImage::filled(300, 200, 0, 0, 0);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            auto* pixel = pixelAt(image, x, y);
            pixel[0] = static_cast<std::uint8_t>(x + noiseAt(x, y) % 24);
            pixel[1] = static_cast<std::uint8_t>(y + noiseAt(y, x) % 24);
            pixel[2] = static_cast<std::uint8_t>(x + y);
        }
    }
    return image;
}

PixelImage translucent(PixelImage image)
{
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x)
            pixelAt(image, x, y)[3] = static_cast<std::uint8_t>(y % 3 == 0 ? 128 : 255);
    }
    return image;
}

// Two rows of five pixels (eight comparisons with a left neighbour) of which `repeats` repeat.
PixelImage withRepeats(int repeats)
{
    auto image = PixelImage::filled(5, 2, 0, 0, 0);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 1; x < image.width; ++x) {
            const int comparison = y * (image.width - 1) + (x - 1);
            const auto* left = pixelAt(image, x - 1, y);
            pixelAt(image, x, y)[0] = static_cast<std::uint8_t>(comparison < repeats ? left[0] : left[0] + 1);
        }
    }
    return image;
}

TEST(LibraryImageCodecTest, PngsKeepEveryPixelWithEitherRowFiltering)
{
    struct Case {
        std::string name;
        std::function<PixelImage()> image;
        Filters filters;
    };
    const std::vector<Case> cases = {
        {"screen-like", screenLike, Filters::none},
        {"photo-like", photoLike, Filters::adaptive},
        {"translucent screen-like", [] { return translucent(screenLike()); }, Filters::none},
        {"translucent photo-like", [] { return translucent(photoLike()); }, Filters::adaptive},
        {"one pixel", [] { return PixelImage::filled(1, 1, 1, 2, 3); }, Filters::none},
        {"half of the pixels repeat", [] { return withRepeats(4); }, Filters::none},
        {"fewer than half repeat", [] { return withRepeats(3); }, Filters::adaptive},
    };
    LibraryImageCodec codec;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const auto image = test.image();
        EXPECT_EQ(LibraryImageCodec::rowFiltersFor(image), test.filters);
        const auto png = codec.encodePng(image);
        ASSERT_TRUE(png);
        const auto decoded = codec.decodePng(*png);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(*decoded, image);
    }
}

} // namespace
} // namespace orvane
