#include "logic/annex_b.hpp"

namespace orvane::simhelper {

void AnnexB::appendNal(std::string& out, std::string_view nal)
{
    if (nal.empty())
        return;
    out.append(startCode);
    out.append(nal);
}

void AnnexB::appendLengthPrefixed(std::string& out, std::string_view data)
{
    std::size_t at = 0;
    while (data.size() - at >= 4) {
        std::uint32_t length = 0;
        for (int i = 0; i < 4; ++i)
            length = (length << 8) | static_cast<unsigned char>(data[at + i]);
        if (length == 0 || length > data.size() - at - 4)
            break;
        appendNal(out, data.substr(at + 4, length));
        at += 4 + length;
    }
}

std::vector<std::string_view> AnnexB::nalUnits(std::string_view stream)
{
    static constexpr std::string_view shortStartCode{"\0\0\1", 3};
    std::vector<std::string_view> units;
    std::size_t at = stream.find(shortStartCode);
    while (at != std::string_view::npos) {
        const std::size_t begin = at + shortStartCode.size();
        at = stream.find(shortStartCode, begin);
        std::size_t end = at == std::string_view::npos ? stream.size() : at;
        // The zero in front of a 4-byte start code belongs to it, not to the unit before.
        if (at != std::string_view::npos && end > begin && stream[end - 1] == '\0')
            --end;
        if (end > begin)
            units.push_back(stream.substr(begin, end - begin));
    }
    return units;
}

} // namespace orvane::simhelper
