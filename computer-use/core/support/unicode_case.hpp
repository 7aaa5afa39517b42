#pragma once
// Lower-casing and case-insensitive comparison of UTF-8 text beyond ASCII: Latin-1, Latin
// Extended-A, Greek and Cyrillic capitals map to their small letters; every other scalar is
// kept. Enough for the role descriptions, app names and bundle ids the provider compares.

#include <string>
#include <string_view>

namespace orvane::UnicodeCase {

std::string lowercased(std::string_view text);
bool equalsIgnoringCase(std::string_view left, std::string_view right);
// Orders by the lower-cased scalars; negative, zero or positive like strcmp.
int compareIgnoringCase(std::string_view left, std::string_view right);
bool isUppercase(char32_t scalar);
char32_t lowercased(char32_t scalar);

} // namespace orvane::UnicodeCase
