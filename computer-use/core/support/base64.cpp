#include "core/support/base64.hpp"

#include <array>

namespace orvane::Base64 {

namespace {

constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<int, 256> decodingTable()
{
    std::array<int, 256> table{};
    table.fill(-1);
    for (std::size_t index = 0; index < alphabet.size(); ++index)
        table[static_cast<unsigned char>(alphabet[index])] = static_cast<int>(index);
    return table;
}

} // namespace

std::string encode(std::span<const std::uint8_t> bytes)
{
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t index = 0;
    for (; index + 3 <= bytes.size(); index += 3) {
        const std::uint32_t triple = (bytes[index] << 16) | (bytes[index + 1] << 8) | bytes[index + 2];
        text += alphabet[(triple >> 18) & 63];
        text += alphabet[(triple >> 12) & 63];
        text += alphabet[(triple >> 6) & 63];
        text += alphabet[triple & 63];
    }
    const std::size_t rest = bytes.size() - index;
    if (rest > 0) {
        std::uint32_t triple = bytes[index] << 16;
        if (rest == 2)
            triple |= bytes[index + 1] << 8;
        text += alphabet[(triple >> 18) & 63];
        text += alphabet[(triple >> 12) & 63];
        text += rest == 2 ? alphabet[(triple >> 6) & 63] : '=';
        text += '=';
    }
    return text;
}

std::optional<std::vector<std::uint8_t>> decode(std::string_view text)
{
    static constexpr auto table = decodingTable();
    if (text.size() % 4 != 0)
        return std::nullopt;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (std::size_t index = 0; index < text.size(); index += 4) {
        const bool last = index + 4 == text.size();
        const int padding = last ? (text[index + 3] == '=') + (text[index + 2] == '=') : 0;
        if (padding == 1 && text[index + 2] == '=')
            return std::nullopt;
        std::uint32_t quad = 0;
        for (int offset = 0; offset < 4 - padding; ++offset) {
            const int value = table[static_cast<unsigned char>(text[index + offset])];
            if (value < 0)
                return std::nullopt;
            quad |= static_cast<std::uint32_t>(value) << (18 - 6 * offset);
        }
        bytes.push_back(static_cast<std::uint8_t>(quad >> 16));
        if (padding < 2)
            bytes.push_back(static_cast<std::uint8_t>(quad >> 8));
        if (padding < 1)
            bytes.push_back(static_cast<std::uint8_t>(quad));
    }
    return bytes;
}

} // namespace orvane::Base64
