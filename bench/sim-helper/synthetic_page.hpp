#pragma once
// A deterministic animation of a scrolling page, for comparing video encoders on the same frames:
// a fixed header bar with a running clock, a long page of anti-aliased text-like lines, headings,
// links and picture cards that scrolls in bursts (eased starts and stops, pauses between), a box
// that travels across the page and a blinking caret. Frame `n` is always the same image, so two
// encoders, and the reference a quality metric reads, can each be handed the frames in turn.

#include <cstdint>
#include <vector>

namespace orvane::simhelper::bench {

class SyntheticPage {
public:
    SyntheticPage(int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }
    std::size_t frameBytes() const { return static_cast<std::size_t>(width_) * height_ * 4; }

    // Frame `index` as 32-bit BGRA (the layout of an X framebuffer), rows packed, into `out`.
    void render(int index, std::vector<std::uint8_t>& out) const;
    // How far the page has scrolled at frame `index`, in rows.
    static int scrollOffset(int index);

private:
    int width_;
    int height_;
    int pageHeight_;
    std::vector<std::uint8_t> page_;   // BGRA, width_ × pageHeight_
    std::vector<std::uint8_t> header_; // BGRA, the header bar without its clock
    std::vector<std::uint8_t> digits_; // the clock's ten digits, coverage 0…255
};

} // namespace orvane::simhelper::bench
