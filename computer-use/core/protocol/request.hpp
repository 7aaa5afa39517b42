#pragma once
// Request is one decoded request line. decodeRequestLine either yields a Request or
// the "invalid_request" answer the transport sends back for a malformed line.
// A line that is a well-formed request goes through a SIMD parser (RequestFastPath); the
// generic parser decides every line that path cannot decide exactly as it would.

#include "core/protocol/json_value.hpp"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace orvane {

struct Request {
    std::int64_t id = 0;
    std::string method;
    std::optional<JSONParams> params; // absent and JSON null both mean absent
    std::optional<std::string> token; // absent and JSON null both mean absent
};

// A line that could not be decoded. `echoedId` is the raw "id" of a JSON object that
// carried one (whatever its type), else null; `detail` says why decoding failed.
struct MalformedRequest {
    nlohmann::json echoedId;
    std::string detail;
};

using DecodedRequest = std::variant<Request, MalformedRequest>;

// `line` is one request line without its line feed, already known to be valid UTF-8.
// Arrays and objects nested deeper than this make a line malformed before it is parsed.
inline constexpr int maxRequestNestingDepth = 256;
// A malformed line's detail quotes at most this much of the parser's message, which quotes the
// input.
inline constexpr std::size_t maxMalformedDetailBytes = 240;

// How many bytes past a line's end the decoder reads when it is told it may. The SIMD parser reads
// ahead of what it decodes; the values of those bytes do not change what it decodes.
inline constexpr std::size_t requestLineReadAheadBytes = 64;

// `spareBytesAfterLine`: how many bytes after the end of `line` belong to the same allocation and
// may be read (a std::string's unused capacity). With at least requestLineReadAheadBytes of them
// the line is parsed where it lies; with fewer, a long line is copied first.
DecodedRequest decodeRequestLine(std::string_view line, std::size_t spareBytesAfterLine = 0);

// The decoding that defines every answer: the generic JSON parser, whose error messages are the
// details of malformed lines. decodeRequestLine gives the same answers, most lines much faster.
DecodedRequest decodeRequestLineReference(std::string_view line);

} // namespace orvane
