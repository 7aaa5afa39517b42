#pragma once
// Strict UTF-8 validation: no overlong forms, no surrogates, nothing above U+10FFFF.

#include <string_view>

namespace orvane::Utf8 {

bool isValid(std::string_view bytes);

} // namespace orvane::Utf8
