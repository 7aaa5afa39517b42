#pragma once
// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks). Pure functions.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::Base64 {

std::string encode(std::span<const std::uint8_t> bytes);
// Absent for text that is not padded Base64 of the standard alphabet.
std::optional<std::vector<std::uint8_t>> decode(std::string_view text);

} // namespace orvane::Base64
