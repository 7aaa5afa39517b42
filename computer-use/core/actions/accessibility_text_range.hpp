#pragma once
// Text ranges between the two ways of counting: the accessibility vocabulary counts UTF-16 code
// units ("AXSelectedTextRange"), AT-SPI counts characters (Unicode scalars). Pure functions
// over the element's text as UTF-8; a character outside the BMP is one AT-SPI offset and two
// UTF-16 units.

#include "platform/accessibility_service.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

namespace orvane::AccessibilityTextRange {

// Character offsets [start, end), as AT-SPI's Text interface takes and answers them.
struct CharacterRange {
    std::int64_t start = 0;
    std::int64_t end = 0;
    bool operator==(const CharacterRange&) const = default;
};

// The UTF-16 range of a character range of `text`. Offsets clamp to the text; an end before the
// start gives the empty range at the start (AT-SPI answers start > end for a selection made
// backwards; those are swapped first).
AccessibilityRange utf16Range(std::string_view text, CharacterRange characters);

// The character range of a UTF-16 range of `text`; absent for a negative location or length.
// Offsets past the end clamp to the end; an offset inside a surrogate pair rounds down to the
// pair's start (the range never splits a character).
std::optional<CharacterRange> characterRange(std::string_view text, AccessibilityRange range);

// The text's length in UTF-16 units ("AXNumberOfCharacters").
std::int64_t utf16Length(std::string_view text);

} // namespace orvane::AccessibilityTextRange
