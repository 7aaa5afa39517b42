#pragma once
// RequestFastPath decodes a request line with a validating SIMD parser, at close to memory
// speed, for the lines it can decide exactly as decodeRequestLineReference does. It answers only
// with a Request: a line that is malformed, or one whose decoding could differ between the two
// parsers (duplicate keys, a non-integral id, anything the SIMD parser rejects, so that a parse
// error keeps the reference's wording), is left to the reference.

#include "core/protocol/request.hpp"

#include <optional>
#include <string_view>

namespace orvane::RequestFastPath {

// The Request decodeRequestLineReference would give `line`, or nullopt when this path cannot
// tell exactly that it would give one and which. `spareBytesAfterLine` as for decodeRequestLine.
std::optional<Request> decode(std::string_view line, std::size_t spareBytesAfterLine = 0);

} // namespace orvane::RequestFastPath
