#include "core/snapshot/tree_line.hpp"

namespace orvane::TreeLine {

Parts parse(std::string_view line)
{
    // Indexes are counts of elements: 18 digits are far beyond any and stay within 64 bits.
    constexpr std::size_t maxIndexDigits = 18;
    Parts parts;
    const auto start = line.find_first_not_of('\t');
    parts.depth = start == std::string_view::npos ? line.size() : start;
    parts.indexStart = parts.afterIndex = parts.depth;
    std::size_t digit = parts.depth;
    std::int64_t index = 0;
    while (digit < line.size() && digit - parts.depth < maxIndexDigits && line[digit] >= '0' && line[digit] <= '9')
        index = index * 10 + (line[digit++] - '0');
    if (digit > parts.depth && digit < line.size() && line[digit] == ' ') {
        parts.index = index;
        parts.afterIndex = digit;
    }
    return parts;
}

} // namespace orvane::TreeLine
