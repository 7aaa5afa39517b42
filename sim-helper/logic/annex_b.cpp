#include "logic/annex_b.hpp"

namespace orvane::simhelper {

void AnnexB::appendNal(std::string& out, std::string_view nal) {
    if (nal.empty()) return;
    out.append(startCode);
    out.append(nal);
}

void AnnexB::appendLengthPrefixed(std::string& out, std::string_view data) {
    std::size_t at = 0;
    while (data.size() - at >= 4) {
        std::uint32_t length = 0;
        for (int i = 0; i < 4; ++i) length = (length << 8) | static_cast<unsigned char>(data[at + i]);
        if (length == 0 || length > data.size() - at - 4) break;
        appendNal(out, data.substr(at + 4, length));
        at += 4 + length;
    }
}

} // namespace orvane::simhelper
