#include "core/snapshot/element_marks.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>

namespace orvane::ElementMarks {

namespace {

struct Colour {
    std::uint8_t red, green, blue;
};

// Saturated colours that stand out on light and dark windows, cycled by index.
constexpr std::array<Colour, 6> palette = {{
    {230, 25, 75},
    {0, 130, 200},
    {60, 180, 75},
    {245, 130, 48},
    {145, 30, 180},
    {0, 128, 128},
}};

// 3 × 5 digit glyphs, one row of three bits per entry, the top row first.
constexpr std::array<std::array<std::uint8_t, 5>, 10> digits = {{
    {0b111, 0b101, 0b101, 0b101, 0b111},
    {0b010, 0b110, 0b010, 0b010, 0b111},
    {0b111, 0b001, 0b111, 0b100, 0b111},
    {0b111, 0b001, 0b111, 0b001, 0b111},
    {0b101, 0b101, 0b111, 0b001, 0b001},
    {0b111, 0b100, 0b111, 0b001, 0b111},
    {0b111, 0b100, 0b111, 0b101, 0b111},
    {0b111, 0b001, 0b010, 0b010, 0b010},
    {0b111, 0b101, 0b111, 0b101, 0b111},
    {0b111, 0b101, 0b111, 0b001, 0b111},
}};

class Canvas {
public:
    explicit Canvas(PixelImage& image) : image_(image) {}

    void pixel(int x, int y, Colour colour)
    {
        if (x < 0 || y < 0 || x >= image_.width || y >= image_.height)
            return;
        const auto offset = static_cast<std::size_t>(y) * image_.stride() + static_cast<std::size_t>(x) * PixelImage::bytesPerPixel;
        image_.bgra[offset] = colour.blue;
        image_.bgra[offset + 1] = colour.green;
        image_.bgra[offset + 2] = colour.red;
        image_.bgra[offset + 3] = 255;
    }

    void fill(int left, int top, int width, int height, Colour colour)
    {
        for (int y = top; y < top + height; ++y) {
            for (int x = left; x < left + width; ++x)
                pixel(x, y, colour);
        }
    }

    // Two pixels wide, inside the frame.
    void outline(int left, int top, int width, int height, Colour colour)
    {
        constexpr int thickness = 2;
        fill(left, top, width, std::min(thickness, height), colour);
        fill(left, top + height - thickness, width, std::min(thickness, height), colour);
        fill(left, top, std::min(thickness, width), height, colour);
        fill(left + width - thickness, top, std::min(thickness, width), height, colour);
    }

    void label(int left, int top, const std::string& text, Colour background)
    {
        constexpr int cell = digitCellPixels;
        constexpr int padding = 1;
        const int glyphWidth = 3 * cell;
        const int width = padding * 2 + static_cast<int>(text.size()) * (glyphWidth + cell) - cell;
        const int height = padding * 2 + 5 * cell;
        fill(left, top, width, height, background);
        for (std::size_t position = 0; position < text.size(); ++position) {
            const auto& glyph = digits[static_cast<std::size_t>(text[position] - '0')];
            const int glyphLeft = left + padding + static_cast<int>(position) * (glyphWidth + cell);
            for (int row = 0; row < 5; ++row) {
                for (int column = 0; column < 3; ++column) {
                    if (glyph[static_cast<std::size_t>(row)] & (0b100 >> column))
                        fill(glyphLeft + column * cell, top + padding + row * cell, cell, cell, {255, 255, 255});
                }
            }
        }
    }

private:
    PixelImage& image_;
};

} // namespace

bool isMarked(const ElementRecord& record)
{
    const bool settable = std::find(record.traits.begin(), record.traits.end(), "settable") != record.traits.end();
    return !record.actions.empty() || settable || (record.source != "ax" && record.source != "window");
}

PixelImage marked(const PixelImage& image, const ElementRecords& records, Size pixelsPerPoint)
{
    PixelImage copy = image;
    if (!copy.isValid())
        return copy;
    Canvas canvas(copy);
    const double imageArea = static_cast<double>(copy.width) * copy.height;
    for (const auto& [index, record] : records) {
        if (!record->localFrame || !isMarked(*record) || index < 0)
            continue;
        const Rect& frame = *record->localFrame;
        const int left = static_cast<int>(std::lround(frame.origin.x * pixelsPerPoint.width));
        const int top = static_cast<int>(std::lround(frame.origin.y * pixelsPerPoint.height));
        const int width = static_cast<int>(std::lround(frame.size.width * pixelsPerPoint.width));
        const int height = static_cast<int>(std::lround(frame.size.height * pixelsPerPoint.height));
        if (width <= 0 || height <= 0 || static_cast<double>(width) * height >= maximumAreaShare * imageArea)
            continue;
        if (left >= copy.width || top >= copy.height || left + width <= 0 || top + height <= 0)
            continue;
        const Colour colour = palette[static_cast<std::size_t>(index) % palette.size()];
        canvas.outline(left, top, width, height, colour);
        canvas.label(std::max(left, 0), std::max(top, 0), std::to_string(index), colour);
    }
    return copy;
}

} // namespace orvane::ElementMarks
