#include "core/actions/accessibility_text_range.hpp"

#include "core/support/utf8.hpp"

#include <algorithm>
#include <utility>

namespace orvane::AccessibilityTextRange {

namespace {

std::size_t clampedOffset(std::int64_t offset, std::size_t limit)
{
    if (offset <= 0)
        return 0;
    return std::min(static_cast<std::size_t>(offset), limit);
}

} // namespace

AccessibilityRange utf16Range(std::string_view text, CharacterRange characters)
{
    const auto scalars = Utf8::decode(text);
    if (characters.start > characters.end)
        std::swap(characters.start, characters.end);
    const auto start = Utf8::utf16OffsetOfScalarOffset(scalars, clampedOffset(characters.start, scalars.size()));
    const auto end = Utf8::utf16OffsetOfScalarOffset(scalars, clampedOffset(characters.end, scalars.size()));
    return {static_cast<std::int64_t>(start), static_cast<std::int64_t>(end - start)};
}

std::optional<CharacterRange> characterRange(std::string_view text, AccessibilityRange range)
{
    if (range.location < 0 || range.length < 0)
        return std::nullopt;
    const auto scalars = Utf8::decode(text);
    const auto units = Utf8::utf16Length(scalars);
    const auto startUnits = clampedOffset(range.location, units);
    // A length that would run past the end (or overflow) ends at the end of the text.
    const auto endUnits
        = range.length >= static_cast<std::int64_t>(units - startUnits) ? units : startUnits + static_cast<std::size_t>(range.length);
    return CharacterRange{static_cast<std::int64_t>(Utf8::scalarOffsetOfUtf16Offset(scalars, startUnits)),
        static_cast<std::int64_t>(Utf8::scalarOffsetOfUtf16Offset(scalars, endUnits))};
}

std::int64_t utf16Length(std::string_view text)
{
    return static_cast<std::int64_t>(Utf8::utf16Length(Utf8::decode(text)));
}

} // namespace orvane::AccessibilityTextRange
