#pragma once
// Trimming of Unicode white space and line breaks from both ends of UTF-8 text.

#include <string>
#include <string_view>

namespace orvane::TextTrimming {

std::string trimmedWhitespaceAndNewlines(std::string_view text);
std::string asciiLowercased(std::string_view text);
// Unicode White_Space: the space separators, tab, the line breaks and U+0085.
bool isWhitespaceOrNewline(char32_t scalar);

} // namespace orvane::TextTrimming
