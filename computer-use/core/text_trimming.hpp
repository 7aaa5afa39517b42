#pragma once
// Trimming of Unicode white space and line breaks from both ends of UTF-8 text.

#include <string>
#include <string_view>

namespace orvane::TextTrimming {

std::string trimmedWhitespaceAndNewlines(std::string_view text);
std::string asciiLowercased(std::string_view text);

} // namespace orvane::TextTrimming
