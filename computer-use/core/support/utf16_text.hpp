#pragma once
// UTF-8 text measured and cut in UTF-16 code units, the unit of every text range the
// accessibility service and the keyboard speak. An offset that falls inside a surrogate pair
// rounds down to the pair's start, so a cut never splits a character. Pure.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::Utf16Text {

std::u16string toUtf16(std::string_view text);
std::size_t length(std::string_view text);
// The text between two UTF-16 offsets (clamped to the text; end before start is empty).
std::string slice(std::string_view text, std::size_t start, std::size_t end);
// The UTF-16 offset of the first literal, case-sensitive occurrence of needle; none when it
// does not occur. An empty needle is found at 0.
std::optional<std::size_t> find(std::string_view haystack, std::string_view needle);

} // namespace orvane::Utf16Text
