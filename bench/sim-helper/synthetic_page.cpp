#include "synthetic_page.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace orvane::simhelper::bench {

namespace {

constexpr int headerRows = 56;
constexpr int pageRows = 4096;
constexpr int glyphCount = 64;
constexpr int textColumnLeft = 40;
constexpr int textColumnRight = 860;
constexpr int cardLeft = 900;
constexpr int cardWidth = 320;
constexpr int digitWidth = 8;
constexpr int digitHeight = 15;

struct Colour {
    std::uint8_t r, g, b;
};

constexpr Colour white{255, 255, 255};
constexpr Colour ink{32, 33, 36};
constexpr Colour headingInk{20, 40, 90};
constexpr Colour linkInk{26, 13, 171};
constexpr Colour headerFill{42, 82, 152};

// A small deterministic generator (xorshift32), so every run draws the same page.
class Random {
public:
    explicit Random(std::uint32_t seed) : state_(seed) {}
    std::uint32_t next()
    {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    int below(int bound) { return static_cast<int>(next() % static_cast<std::uint32_t>(bound)); }

private:
    std::uint32_t state_;
};

// A glyph's coverage, 0…255 a pixel, drawn from two or three anti-aliased strokes.
struct Glyph {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> coverage;
};

double distanceToSegment(double px, double py, double ax, double ay, double bx, double by)
{
    const double dx = bx - ax, dy = by - ay;
    const double length = dx * dx + dy * dy;
    const double t = length > 0 ? std::clamp(((px - ax) * dx + (py - ay) * dy) / length, 0.0, 1.0) : 0.0;
    return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

Glyph makeGlyph(Random& random, int width, int height, double strokeWidth)
{
    Glyph glyph{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width * height), 0)};
    const double w = width - 1.5, h = height - 1.0;
    const std::array<std::array<double, 4>, 8> strokes{{
        {0.5, 0.5, 0.5, h},     // left stem
        {w, 0.5, w, h},         // right stem
        {w / 2, 0.5, w / 2, h}, // middle stem
        {0.5, 0.5, w, 0.5},     // top bar
        {0.5, h / 2, w, h / 2}, // middle bar
        {0.5, h, w, h},         // bottom bar
        {0.5, h, w, 0.5},       // rising diagonal
        {0.5, 0.5, w, h},       // falling diagonal
    }};
    const int count = 2 + random.below(2);
    for (int s = 0; s < count; ++s) {
        const auto& stroke = strokes[static_cast<std::size_t>(random.below(8))];
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const double d = distanceToSegment(x + 0.5, y + 0.5, stroke[0], stroke[1], stroke[2], stroke[3]);
                const double c = std::clamp(strokeWidth / 2 + 0.5 - d, 0.0, 1.0);
                auto& cell = glyph.coverage[static_cast<std::size_t>(y * width + x)];
                cell = std::max(cell, static_cast<std::uint8_t>(c * 255));
            }
    }
    return glyph;
}

void blend(std::uint8_t* pixel, Colour colour, int coverage)
{
    pixel[0] = static_cast<std::uint8_t>((pixel[0] * (255 - coverage) + colour.b * coverage) / 255);
    pixel[1] = static_cast<std::uint8_t>((pixel[1] * (255 - coverage) + colour.g * coverage) / 255);
    pixel[2] = static_cast<std::uint8_t>((pixel[2] * (255 - coverage) + colour.r * coverage) / 255);
    pixel[3] = 255;
}

// An image of BGRA rows that glyphs and boxes are drawn into, clipped to its bounds.
struct Canvas {
    std::uint8_t* data;
    int width;
    int height;

    std::uint8_t* at(int x, int y) const { return data + (static_cast<std::size_t>(y) * width + x) * 4; }
    void fill(int left, int top, int w, int h, Colour colour) const
    {
        for (int y = std::max(0, top); y < std::min(height, top + h); ++y)
            for (int x = std::max(0, left); x < std::min(width, left + w); ++x)
                blend(at(x, y), colour, 255);
    }
    void draw(const Glyph& glyph, int left, int top, Colour colour) const
    {
        for (int y = 0; y < glyph.height; ++y)
            for (int x = 0; x < glyph.width; ++x) {
                const int c = glyph.coverage[static_cast<std::size_t>(y * glyph.width + x)];
                if (c && left + x >= 0 && left + x < width && top + y >= 0 && top + y < height)
                    blend(at(left + x, top + y), colour, c);
            }
    }
};

struct Font {
    std::vector<Glyph> glyphs;
    int advance(const Glyph& glyph) const { return glyph.width + 1; }
};

Font makeFont(Random& random, int height, double strokeWidth, int minWidth)
{
    Font font;
    for (int i = 0; i < glyphCount; ++i)
        font.glyphs.push_back(makeGlyph(random, minWidth + random.below(3), height, strokeWidth));
    return font;
}

// Words of random glyphs from `left` to `right` on one line; returns nothing.
void drawLine(const Canvas& canvas, Random& random, const Font& font, int left, int right, int top, Colour colour, bool links)
{
    int x = left;
    while (true) {
        const int letters = 2 + random.below(8);
        const bool link = links && random.below(9) == 0;
        const int start = x;
        for (int i = 0; i < letters && x < right; ++i) {
            const auto& glyph = font.glyphs[static_cast<std::size_t>(random.below(glyphCount))];
            canvas.draw(glyph, x, top, link ? linkInk : colour);
            x += font.advance(glyph);
        }
        if (link)
            canvas.fill(start, top + font.glyphs[0].height + 1, x - start - 1, 1, linkInk);
        x += 5;
        if (x > right - 40)
            break;
    }
}

// A picture card: a two-colour gradient with a soft disc and a caption bar.
void drawCard(const Canvas& canvas, Random& random, const Font& font, int top, int height)
{
    const Colour from{static_cast<std::uint8_t>(random.below(256)), static_cast<std::uint8_t>(random.below(256)),
        static_cast<std::uint8_t>(random.below(256))};
    const Colour to{static_cast<std::uint8_t>(random.below(256)), static_cast<std::uint8_t>(random.below(256)),
        static_cast<std::uint8_t>(random.below(256))};
    const int discX = random.below(cardWidth), discY = random.below(height), radius = 30 + random.below(50);
    for (int y = 0; y < height && top + y < canvas.height; ++y)
        for (int x = 0; x < cardWidth; ++x) {
            const double t = (x + y) / static_cast<double>(cardWidth + height);
            Colour c{static_cast<std::uint8_t>(from.r + (to.r - from.r) * t), static_cast<std::uint8_t>(from.g + (to.g - from.g) * t),
                static_cast<std::uint8_t>(from.b + (to.b - from.b) * t)};
            auto* pixel = canvas.at(cardLeft + x, top + y);
            blend(pixel, c, 255);
            const double d = std::hypot(x - discX, y - discY);
            blend(pixel, white, static_cast<int>(std::clamp(radius - d, 0.0, 1.0) * 160));
        }
    canvas.fill(cardLeft, top + height - 28, cardWidth, 28, {250, 250, 250});
    drawLine(canvas, random, font, cardLeft + 10, cardLeft + cardWidth, top + height - 22, ink, false);
}

// The page scrolls in a cycle of 180 frames: still, a slow eased scroll, still, a fast one.
struct ScrollBurst {
    int start;
    int length;
    double peakRowsPerFrame;
};
constexpr int scrollCycleFrames = 180;
constexpr std::array<ScrollBurst, 2> scrollBursts{{{30, 60, 6.0}, {120, 40, 22.0}}};

double scrollVelocity(int index)
{
    const int phase = index % scrollCycleFrames;
    for (const auto& burst : scrollBursts)
        if (phase >= burst.start && phase < burst.start + burst.length)
            return burst.peakRowsPerFrame * std::sin(M_PI * (phase - burst.start + 0.5) / burst.length);
    return 0;
}

} // namespace

int SyntheticPage::scrollOffset(int index)
{
    double offset = 0;
    for (int i = 1; i <= index; ++i)
        offset += scrollVelocity(i);
    return static_cast<int>(std::lround(offset));
}

SyntheticPage::SyntheticPage(int width, int height)
    : width_(width), height_(height), pageHeight_(pageRows), page_(static_cast<std::size_t>(width) * pageRows * 4, 255)
{
    Random random(0x5eed1234);
    const Font body = makeFont(random, 11, 1.1, 5);
    const Font heading = makeFont(random, 17, 2.2, 9);
    const Canvas canvas{page_.data(), width_, pageHeight_};
    for (int top = 24; top < pageHeight_ - 120;) {
        drawLine(canvas, random, heading, textColumnLeft, textColumnRight, top, headingInk, false);
        top += 34;
        const int paragraphs = 1 + random.below(3);
        for (int p = 0; p < paragraphs; ++p) {
            const int lines = 3 + random.below(6);
            for (int l = 0; l < lines && top < pageHeight_ - 40; ++l, top += 20)
                drawLine(canvas, random, body, textColumnLeft, l + 1 == lines ? 300 + random.below(500) : textColumnRight, top, ink, true);
            top += 14;
        }
    }
    for (int top = 40; top < pageHeight_ - 300; top += 260 + random.below(200)) {
        const int cardHeight = 160 + random.below(80);
        drawCard(canvas, random, body, top, cardHeight);
        top += cardHeight;
    }
    header_.assign(static_cast<std::size_t>(width_) * headerRows * 4, 255);
    const Canvas header{header_.data(), width_, headerRows};
    header.fill(0, 0, width_, headerRows, headerFill);
    const Font headerFont = makeFont(random, 15, 1.6, 7);
    drawLine(header, random, headerFont, 24, 420, 20, white, false);
    for (int digit = 0; digit < 10; ++digit) {
        const Glyph glyph = makeGlyph(random, digitWidth, digitHeight, 1.6);
        digits_.insert(digits_.end(), glyph.coverage.begin(), glyph.coverage.end());
    }
}

void SyntheticPage::render(int index, std::vector<std::uint8_t>& out) const
{
    out.resize(frameBytes());
    const std::size_t row = static_cast<std::size_t>(width_) * 4;
    const int offset = scrollOffset(index);
    for (int y = headerRows; y < height_; ++y) {
        const int source = (y - headerRows + offset) % pageHeight_;
        std::memcpy(out.data() + y * row, page_.data() + static_cast<std::size_t>(source) * row, row);
    }
    std::memcpy(out.data(), header_.data(), header_.size());
    const Canvas canvas{out.data(), width_, height_};
    // The header's clock changes every 6 frames.
    int clock = index / 6;
    for (int digit = 0, x = width_ - 40; digit < 5; ++digit, x -= digitWidth + 2, clock /= 10) {
        const std::uint8_t* coverage = digits_.data() + (clock % 10) * digitWidth * digitHeight;
        for (int y = 0; y < digitHeight; ++y)
            for (int dx = 0; dx < digitWidth; ++dx)
                blend(canvas.at(x + dx, 20 + y), white, coverage[y * digitWidth + dx]);
    }
    // A box travelling back and forth over the text, changing colour as it goes.
    const int travel = (index * 7) % 1400;
    const int boxX = 60 + (travel < 700 ? travel : 1400 - travel);
    const auto hue = static_cast<std::uint8_t>((index * 3) % 256);
    canvas.fill(boxX, 420, 180, 110, {hue, static_cast<std::uint8_t>(200 - hue / 2), 90});
    // A caret blinking at the end of a line, twice a second.
    if ((index / 30) % 2 == 0)
        canvas.fill(textColumnLeft + 360, 300, 2, 16, ink);
}

} // namespace orvane::simhelper::bench
