#include "core/support/unicode_case.hpp"

#include "core/support/utf8.hpp"

namespace orvane::UnicodeCase {

char32_t lowercased(char32_t scalar)
{
    if (scalar >= 'A' && scalar <= 'Z')
        return scalar + 32;
    if (scalar < 0xC0)
        return scalar;
    if (scalar <= 0xDE)
        return scalar == 0xD7 ? scalar : scalar + 32;
    // Latin Extended-A alternates capital and small letters, with the odd run 0139..0148
    // and 0179..017E shifted by one; U+0130 and U+0178 are special.
    if (scalar == 0x130)
        return 'i';
    if (scalar == 0x178)
        return 0xFF;
    if ((scalar >= 0x100 && scalar <= 0x137) || (scalar >= 0x14A && scalar <= 0x177))
        return scalar % 2 == 0 ? scalar + 1 : scalar;
    if ((scalar >= 0x139 && scalar <= 0x148) || (scalar >= 0x179 && scalar <= 0x17E))
        return scalar % 2 == 1 ? scalar + 1 : scalar;
    if (scalar >= 0x391 && scalar <= 0x3AB && scalar != 0x3A2)
        return scalar + 32;
    if (scalar >= 0x400 && scalar <= 0x40F)
        return scalar + 80;
    if (scalar >= 0x410 && scalar <= 0x42F)
        return scalar + 32;
    return scalar;
}

bool isUppercase(char32_t scalar)
{
    return lowercased(scalar) != scalar;
}

std::string lowercased(std::string_view text)
{
    bool ascii = true;
    for (char c : text)
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) {
        std::string lowered(text);
        for (auto& c : lowered) {
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c + 32);
        }
        return lowered;
    }
    auto scalars = Utf8::decode(text);
    for (auto& scalar : scalars)
        scalar = lowercased(scalar);
    return Utf8::encode(scalars);
}

int compareIgnoringCase(std::string_view left, std::string_view right)
{
    const auto a = Utf8::decode(left);
    const auto b = Utf8::decode(right);
    for (std::size_t index = 0; index < a.size() && index < b.size(); ++index) {
        const char32_t x = lowercased(a[index]);
        const char32_t y = lowercased(b[index]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

bool equalsIgnoringCase(std::string_view left, std::string_view right)
{
    return compareIgnoringCase(left, right) == 0;
}

} // namespace orvane::UnicodeCase
