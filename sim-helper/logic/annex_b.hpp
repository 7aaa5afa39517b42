#pragma once
// H.264 access units as an Annex-B byte stream: every NAL unit behind the 4-byte start code
// 00 00 00 01, the sequence and picture parameter sets in front of every key frame.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::simhelper::AnnexB {

inline constexpr std::string_view startCode{"\0\0\0\1", 4};

// Appends the start code and `nal` when `nal` is not empty.
void appendNal(std::string& out, std::string_view nal);
// Converts NAL units each preceded by its 4-byte big-endian length. The walk stops at a zero
// length or at a unit that would run past the end.
void appendLengthPrefixed(std::string& out, std::string_view data);
// The NAL units of a byte stream, each without its start code (00 00 01 or 00 00 00 01); bytes
// before the first start code are not a unit.
std::vector<std::string_view> nalUnits(std::string_view stream);

} // namespace orvane::simhelper::AnnexB
