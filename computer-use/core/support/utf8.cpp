#include "core/support/utf8.hpp"

#include <cstdint>
#include <simdjson.h>

namespace orvane::Utf8 {

bool isValid(std::string_view bytes)
{
    // SIMD validation of the same strict rules: request lines of 16 MiB are checked as they are read.
    return simdjson::validate_utf8(bytes.data(), bytes.size());
}

namespace {

constexpr char32_t replacementCharacter = 0xFFFD;

// Length of the well-formed sequence at `index`, or 0 when there is none.
std::size_t wellFormedLength(std::string_view bytes, std::size_t index)
{
    const auto lead = static_cast<std::uint8_t>(bytes[index]);
    if (lead < 0x80)
        return 1;
    std::size_t length;
    std::uint8_t low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    if (index + length > bytes.size())
        return 0;
    const auto second = static_cast<std::uint8_t>(bytes[index + 1]);
    if (second < low || second > high)
        return 0;
    for (std::size_t continuation = 2; continuation < length; ++continuation) {
        if ((static_cast<std::uint8_t>(bytes[index + continuation]) & 0xC0) != 0x80)
            return 0;
    }
    return length;
}

} // namespace

std::u32string decode(std::string_view bytes)
{
    std::u32string scalars;
    scalars.reserve(bytes.size());
    for (std::size_t index = 0; index < bytes.size();) {
        const std::size_t length = wellFormedLength(bytes, index);
        if (length == 0) {
            scalars.push_back(replacementCharacter);
            ++index;
            continue;
        }
        const auto lead = static_cast<std::uint8_t>(bytes[index]);
        char32_t scalar = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t offset = 1; offset < length; ++offset)
            scalar = (scalar << 6) | (static_cast<std::uint8_t>(bytes[index + offset]) & 0x3F);
        scalars.push_back(scalar);
        index += length;
    }
    return scalars;
}

std::string encode(std::u32string_view scalars)
{
    std::string bytes;
    bytes.reserve(scalars.size());
    for (char32_t scalar : scalars) {
        if (scalar > 0x10FFFF || (scalar >= 0xD800 && scalar <= 0xDFFF))
            scalar = replacementCharacter;
        if (scalar < 0x80) {
            bytes.push_back(static_cast<char>(scalar));
        } else if (scalar < 0x800) {
            bytes.push_back(static_cast<char>(0xC0 | (scalar >> 6)));
            bytes.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
        } else if (scalar < 0x10000) {
            bytes.push_back(static_cast<char>(0xE0 | (scalar >> 12)));
            bytes.push_back(static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)));
            bytes.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
        } else {
            bytes.push_back(static_cast<char>(0xF0 | (scalar >> 18)));
            bytes.push_back(static_cast<char>(0x80 | ((scalar >> 12) & 0x3F)));
            bytes.push_back(static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)));
            bytes.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
        }
    }
    return bytes;
}

std::size_t scalarCount(std::string_view bytes)
{
    std::size_t count = 0;
    for (std::size_t index = 0; index < bytes.size(); ++count) {
        const std::size_t length = wellFormedLength(bytes, index);
        index += length == 0 ? 1 : length;
    }
    return count;
}

std::size_t utf16Length(std::u32string_view scalars)
{
    return utf16OffsetOfScalarOffset(scalars, scalars.size());
}

std::size_t utf16OffsetOfScalarOffset(std::u32string_view scalars, std::size_t scalarOffset)
{
    std::size_t units = 0;
    for (std::size_t index = 0; index < scalarOffset && index < scalars.size(); ++index)
        units += scalars[index] > 0xFFFF ? 2 : 1;
    return units;
}

std::size_t scalarOffsetOfUtf16Offset(std::u32string_view scalars, std::size_t utf16Offset)
{
    std::size_t units = 0;
    std::size_t index = 0;
    for (; index < scalars.size(); ++index) {
        const std::size_t width = scalars[index] > 0xFFFF ? 2 : 1;
        if (units + width > utf16Offset)
            break;
        units += width;
    }
    return index;
}

std::string_view prefix(std::string_view bytes, std::size_t maxBytes)
{
    if (bytes.size() <= maxBytes)
        return bytes;
    std::size_t end = maxBytes;
    // Back off continuation bytes (10xxxxxx) to the start of the sequence that would be cut.
    while (end > 0 && (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80)
        --end;
    return bytes.substr(0, end);
}

} // namespace orvane::Utf8
