#pragma once
// GVariant's serialised form, for code that writes values in it directly instead of building
// them from GVariant pieces: how each type is aligned and sized, and the framing offsets that
// containers of variable-sized members end with. Values are written front to back into one
// buffer whose start is the value's start, so aligning to the buffer's start aligns to every
// container's start too (a container is aligned to at least what its members need).

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace orvane::GVariantLayout {

struct Layout {
    std::size_t alignment = 1;
    // 0 for a type whose values differ in size.
    std::size_t fixedSize = 0;
};

// The layout of the complete type that starts at `type` (a valid type string).
Layout layoutOf(const char* type);

// Pads `out` with zeros up to a multiple of `alignment`.
void padTo(std::vector<std::uint8_t>& out, std::size_t alignment);

// Ends the container that starts at `start` in `out`: appends the end offsets (relative to
// `start`) of its variable-sized members, in the order given, in the smallest offset size
// that can address the whole container.
void appendFramingOffsets(std::vector<std::uint8_t>& out, std::size_t start, std::span<const std::size_t> ends);

} // namespace orvane::GVariantLayout
