#include "core/snapshot/element_marks.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

struct Bgr {
    int blue, green, red;
    bool operator==(const Bgr&) const = default;
};

Bgr at(const PixelImage& image, int x, int y)
{
    const auto offset = static_cast<std::size_t>(y) * image.stride() + static_cast<std::size_t>(x) * PixelImage::bytesPerPixel;
    return {image.bgra[offset], image.bgra[offset + 1], image.bgra[offset + 2]};
}

std::shared_ptr<const ElementRecord> record(std::int64_t index, Rect frame, std::vector<std::string> actions, std::string source = "ax")
{
    auto made = std::make_shared<ElementRecord>();
    made->index = index;
    made->localFrame = frame;
    made->actions = std::move(actions);
    made->source = std::move(source);
    return made;
}

// Window points are two pixels: a button's frame at (10, 10) is outlined from pixel (20, 20), its
// index labelled in its corner; static text and the window itself stay as they were.
TEST(ElementMarksTest, MarksWhatCanBeActedOnWithItsIndexInTheImagesPixels)
{
    const auto image = PixelImage::filled(240, 160, 255, 255, 255);
    ElementRecords records = {
        {0, record(0, Rect{{0, 0}, {120, 80}}, {"AXRaise"})},
        {3, record(3, Rect{{70, 50}, {30, 10}}, {})},
        {7, record(7, Rect{{10, 10}, {40, 20}}, {"AXPress"})},
        {8, record(8, Rect{{70, 10}, {30, 10}}, {}, "vision")},
    };
    const auto marked = ElementMarks::marked(image, records, Size{2, 2});
    const Bgr white{255, 255, 255};
    const Bgr seven{200, 130, 0};
    // The outline, inside the frame: its far corner and the middle of its bottom edge.
    EXPECT_EQ(at(marked, 20 + 80 - 1, 20 + 40 - 1), seven);
    EXPECT_EQ(at(marked, 60, 20 + 40 - 2), seven);
    EXPECT_EQ(at(marked, 60, 20 + 40 - 3), white);
    // The label in the corner: its background, and the white of the digit 7's top row.
    EXPECT_EQ(at(marked, 20, 20), seven);
    EXPECT_EQ(at(marked, 21, 21), white);
    // Recognised text is marked; static text and the whole window are not.
    EXPECT_NE(at(marked, 140 + 59, 20 + 19), white);
    EXPECT_EQ(at(marked, 140 + 59, 100 + 19), white);
    EXPECT_EQ(at(marked, 0, 159), white);
    EXPECT_EQ(at(marked, 239, 159), white);
    // The source image is left alone.
    EXPECT_EQ(at(image, 20, 20), white);
}

TEST(ElementMarksTest, FramesOutsideTheImageOrEmptyAreSkipped)
{
    const auto image = PixelImage::filled(50, 50, 0, 0, 0);
    ElementRecords records = {
        {1, record(1, Rect{{60, 60}, {10, 10}}, {"AXPress"})},
        {2, record(2, Rect{{5, 5}, {0, 10}}, {"AXPress"})},
    };
    EXPECT_EQ(ElementMarks::marked(image, records, Size{1, 1}), image);
}

} // namespace
} // namespace orvane
