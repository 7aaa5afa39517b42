#include "linux/dbus/gvariant_layout.hpp"

#include <algorithm>

namespace orvane::GVariantLayout {

namespace {

std::size_t roundedUp(std::size_t size, std::size_t alignment)
{
    return (size + alignment - 1) / alignment * alignment;
}

// The layout of the type at `type`, which moves past it.
Layout read(const char*& type)
{
    switch (*type++) {
    case 'y':
    case 'b':
        return {1, 1};
    case 'n':
    case 'q':
        return {2, 2};
    case 'i':
    case 'u':
    case 'h':
        return {4, 4};
    case 'x':
    case 't':
    case 'd':
        return {8, 8};
    case 'v':
        return {8, 0};
    case 'a':
    case 'm':
        return {read(type).alignment, 0};
    case '(':
    case '{': {
        Layout whole;
        std::size_t size = 0;
        bool fixed = true;
        while (*type != ')' && *type != '}') {
            const auto member = read(type);
            whole.alignment = std::max(whole.alignment, member.alignment);
            fixed = fixed && member.fixedSize != 0;
            if (fixed)
                size = roundedUp(size, member.alignment) + member.fixedSize;
        }
        ++type;
        // The unit type is one zero byte.
        if (fixed)
            whole.fixedSize = size == 0 ? 1 : roundedUp(size, whole.alignment);
        return whole;
    }
    default: // 's', 'o', 'g'
        return {1, 0};
    }
}

} // namespace

Layout layoutOf(const char* type)
{
    return read(type);
}

void padTo(std::vector<std::uint8_t>& out, std::size_t alignment)
{
    out.resize(roundedUp(out.size(), alignment), 0);
}

void appendFramingOffsets(std::vector<std::uint8_t>& out, std::size_t start, std::span<const std::size_t> ends)
{
    if (ends.empty())
        return;
    const std::size_t body = out.size() - start;
    const std::size_t count = ends.size();
    std::size_t offsetSize = 8;
    if (body + count <= 0xff)
        offsetSize = 1;
    else if (body + 2 * count <= 0xffff)
        offsetSize = 2;
    else if (body + 4 * count <= 0xffffffffu)
        offsetSize = 4;
    // Offsets are little-endian whatever the machine.
    for (std::uint64_t end : ends) {
        for (std::size_t byte = 0; byte < offsetSize; ++byte)
            out.push_back(static_cast<std::uint8_t>(end >> (8 * byte)));
    }
}

} // namespace orvane::GVariantLayout
