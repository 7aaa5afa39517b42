#include "logic/base64.hpp"

#include <array>

namespace orvane::simhelper {

namespace {
constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}

std::string Base64::encode(std::string_view bytes)
{
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t at = 0;
    for (; at + 3 <= bytes.size(); at += 3) {
        const auto b0 = static_cast<unsigned char>(bytes[at]);
        const auto b1 = static_cast<unsigned char>(bytes[at + 1]);
        const auto b2 = static_cast<unsigned char>(bytes[at + 2]);
        out += alphabet[b0 >> 2];
        out += alphabet[((b0 & 0x3) << 4) | (b1 >> 4)];
        out += alphabet[((b1 & 0xF) << 2) | (b2 >> 6)];
        out += alphabet[b2 & 0x3F];
    }
    const std::size_t rest = bytes.size() - at;
    if (rest > 0) {
        const auto b0 = static_cast<unsigned char>(bytes[at]);
        const auto b1 = rest == 2 ? static_cast<unsigned char>(bytes[at + 1]) : 0;
        out += alphabet[b0 >> 2];
        out += alphabet[((b0 & 0x3) << 4) | (b1 >> 4)];
        out += rest == 2 ? alphabet[(b1 & 0xF) << 2] : '=';
        out += '=';
    }
    return out;
}

std::optional<std::string> Base64::decode(std::string_view text)
{
    if (text.size() % 4 != 0)
        return std::nullopt;
    std::array<int, 256> values{};
    values.fill(-1);
    for (std::size_t i = 0; i < alphabet.size(); ++i)
        values[static_cast<unsigned char>(alphabet[i])] = static_cast<int>(i);
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t at = 0; at < text.size(); at += 4) {
        const bool last = at + 4 == text.size();
        int quad[4];
        int padding = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text[at + i];
            if (c == '=' && last && i >= 2) {
                ++padding;
                quad[i] = 0;
                continue;
            }
            if (padding > 0)
                return std::nullopt;
            quad[i] = values[static_cast<unsigned char>(c)];
            if (quad[i] < 0)
                return std::nullopt;
        }
        out += static_cast<char>((quad[0] << 2) | (quad[1] >> 4));
        if (padding < 2)
            out += static_cast<char>(((quad[1] & 0xF) << 4) | (quad[2] >> 2));
        if (padding < 1)
            out += static_cast<char>(((quad[2] & 0x3) << 6) | quad[3]);
    }
    return out;
}

} // namespace orvane::simhelper
