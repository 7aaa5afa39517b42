#include "core/windows/window_zoom.hpp"

#include "core/protocol/provider_error.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

// A 4 × 2 point window captured at 2 pixels a point, each pixel's blue its x and green its y.
PixelImage gradient()
{
    PixelImage image{8, 4, {}};
    image.bgra.resize(image.byteCount());
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 8; ++x) {
            const auto offset = static_cast<std::size_t>(y) * image.stride() + static_cast<std::size_t>(x) * 4;
            image.bgra[offset] = static_cast<std::uint8_t>(x);
            image.bgra[offset + 1] = static_cast<std::uint8_t>(y);
            image.bgra[offset + 3] = 255;
        }
    }
    return image;
}

TEST(WindowZoomTest, ACropIsThePixelsUnderTheRegionClippedToTheWindow)
{
    struct Case {
        Rect region;
        int width, height, firstX, firstY;
    };
    const Case cases[] = {
        {Rect{{1, 0}, {2, 1}}, 4, 2, 2, 0},
        {Rect{{0.5, 0.5}, {0.5, 0.5}}, 1, 1, 1, 1},
        {Rect{{3, 1}, {5, 5}}, 2, 2, 6, 2},
        {Rect{{-2, -2}, {3, 3}}, 2, 2, 0, 0},
    };
    const auto image = gradient();
    for (const auto& testCase : cases) {
        const auto crop = WindowZoom::cropped(image, Size{4, 2}, testCase.region);
        ASSERT_TRUE(crop);
        EXPECT_EQ(crop->width, testCase.width);
        EXPECT_EQ(crop->height, testCase.height);
        EXPECT_EQ(crop->bgra[0], testCase.firstX);
        EXPECT_EQ(crop->bgra[1], testCase.firstY);
    }
    EXPECT_FALSE(WindowZoom::cropped(image, Size{4, 2}, Rect{{4, 0}, {1, 1}}));
    EXPECT_FALSE(WindowZoom::cropped(image, Size{4, 2}, Rect{{-3, 0}, {1, 1}}));
}

TEST(WindowZoomTest, AZoomedImageIsBoundedOnEachSide)
{
    const auto wide = PixelImage::filled(600, 10, 0, 0, 0);
    EXPECT_EQ(WindowZoom::zoomedSize(wide, 6.5).width, 3900);
    EXPECT_THROW(WindowZoom::zoomedSize(wide, 7), ProviderError);
}

} // namespace
} // namespace orvane
