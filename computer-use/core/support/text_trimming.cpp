#include "core/support/text_trimming.hpp"

#include <cstdint>
#include <optional>

namespace orvane::TextTrimming {

namespace {

struct Decoded {
    char32_t codePoint;
    std::size_t length;
};

std::optional<Decoded> decodeAt(std::string_view text, std::size_t index)
{
    const auto lead = static_cast<std::uint8_t>(text[index]);
    if (lead < 0x80)
        return Decoded{lead, 1};
    std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || index + length > text.size())
        return std::nullopt;
    char32_t codePoint = lead & (0x7F >> length);
    for (std::size_t offset = 1; offset < length; ++offset)
        codePoint = (codePoint << 6) | (static_cast<std::uint8_t>(text[index + offset]) & 0x3F);
    return Decoded{codePoint, length};
}

} // namespace

bool isWhitespaceOrNewline(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028
        || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string trimmedWhitespaceAndNewlines(std::string_view text)
{
    std::size_t begin = 0;
    while (begin < text.size()) {
        auto decoded = decodeAt(text, begin);
        if (!decoded || !isWhitespaceOrNewline(decoded->codePoint))
            break;
        begin += decoded->length;
    }
    // Scan forward remembering where the last non-space character ended.
    std::size_t end = begin;
    for (std::size_t index = begin; index < text.size();) {
        auto decoded = decodeAt(text, index);
        const std::size_t length = decoded ? decoded->length : 1;
        if (!decoded || !isWhitespaceOrNewline(decoded->codePoint))
            end = index + length;
        index += length;
    }
    return std::string(text.substr(begin, end - begin));
}

std::string asciiLowercased(std::string_view text)
{
    std::string lowered(text);
    for (auto& c : lowered) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return lowered;
}

} // namespace orvane::TextTrimming
