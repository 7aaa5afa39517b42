#pragma once
// Strict UTF-8 validation: no overlong forms, no surrogates, nothing above U+10FFFF.
// Lenient decoding and encoding for the text heuristics, which count Unicode scalars.

#include <string>
#include <string_view>

namespace orvane::Utf8 {

bool isValid(std::string_view bytes);

// Decodes to scalars; every byte that does not start a well-formed sequence becomes U+FFFD.
std::u32string decode(std::string_view bytes);
std::string encode(std::u32string_view scalars);
// Number of scalars, counted as decode() would.
std::size_t scalarCount(std::string_view bytes);

// The longest start of the text of at most `maxBytes` bytes that does not cut a sequence.
std::string_view prefix(std::string_view bytes, std::size_t maxBytes);

// UTF-16 code units <-> scalar offsets of the same text. Offsets beyond the text clamp to its end;
// a UTF-16 offset that falls inside a surrogate pair rounds down to the pair's start.
std::size_t utf16Length(std::u32string_view scalars);
std::size_t utf16OffsetOfScalarOffset(std::u32string_view scalars, std::size_t scalarOffset);
std::size_t scalarOffsetOfUtf16Offset(std::u32string_view scalars, std::size_t utf16Offset);

} // namespace orvane::Utf8
