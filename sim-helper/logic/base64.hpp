#pragma once
// Standard Base64 (RFC 4648 alphabet, with padding, no line breaks).

#include <optional>
#include <string>
#include <string_view>

namespace orvane::simhelper::Base64 {

std::string encode(std::string_view bytes);
// Nothing when the text is not canonical padded Base64.
std::optional<std::string> decode(std::string_view text);

} // namespace orvane::simhelper::Base64
