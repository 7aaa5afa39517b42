#include "core/support/utf16_text.hpp"

#include "core/support/utf8.hpp"

namespace orvane::Utf16Text {

std::u16string toUtf16(std::string_view text)
{
    std::u16string units;
    for (const char32_t scalar : Utf8::decode(text)) {
        if (scalar >= 0x10000) {
            const char32_t offset = scalar - 0x10000;
            units.push_back(static_cast<char16_t>(0xD800 + (offset >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + (offset & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(scalar));
        }
    }
    return units;
}

std::size_t length(std::string_view text)
{
    return Utf8::utf16Length(Utf8::decode(text));
}

std::string slice(std::string_view text, std::size_t start, std::size_t end)
{
    const auto scalars = Utf8::decode(text);
    const auto first = Utf8::scalarOffsetOfUtf16Offset(scalars, start);
    const auto last = Utf8::scalarOffsetOfUtf16Offset(scalars, end);
    if (last <= first)
        return {};
    return Utf8::encode(std::u32string_view(scalars).substr(first, last - first));
}

std::optional<std::size_t> find(std::string_view haystack, std::string_view needle)
{
    const auto scalars = Utf8::decode(haystack);
    const auto found = scalars.find(Utf8::decode(needle));
    if (found == std::u32string::npos)
        return std::nullopt;
    return Utf8::utf16OffsetOfScalarOffset(scalars, found);
}

} // namespace orvane::Utf16Text
