#include "utf8.hpp"

#include <cstdint>
#include <cstring>

namespace orvane::Utf8 {

bool isValid(std::string_view bytes)
{
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const std::size_t size = bytes.size();
    std::size_t index = 0;
    while (index < size) {
        // Skip runs of ASCII eight bytes at a time.
        if (index + 8 <= size) {
            std::uint64_t chunk;
            std::memcpy(&chunk, data + index, 8);
            if ((chunk & 0x8080808080808080ULL) == 0) {
                index += 8;
                continue;
            }
        }
        const std::uint8_t lead = data[index];
        if (lead < 0x80) {
            ++index;
            continue;
        }
        std::size_t length;
        std::uint8_t low = 0x80, high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0)
                low = 0xA0; // overlong
            else if (lead == 0xED)
                high = 0x9F; // surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0)
                low = 0x90; // overlong
            else if (lead == 0xF4)
                high = 0x8F; // above U+10FFFF
        } else {
            return false;
        }
        if (index + length > size)
            return false;
        if (data[index + 1] < low || data[index + 1] > high)
            return false;
        for (std::size_t continuation = 2; continuation < length; ++continuation) {
            if ((data[index + continuation] & 0xC0) != 0x80)
                return false;
        }
        index += length;
    }
    return true;
}

} // namespace orvane::Utf8
