#pragma once
// The viewer's HTTP request reader: a pure parser over the bytes read so far. It takes the
// request line and headers (at most `maxHeaderBytes`), and the query of the target.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::simhelper {

struct HttpRequest {
    std::string method;
    std::string path;
    std::map<std::string, std::string> query;
};

namespace HttpRequestParsing {

inline constexpr std::size_t maxHeaderBytes = 16384;

enum class Result { complete, needMore, invalid };

// `complete` fills `request` once the blank line after the headers has arrived.
Result parse(std::string_view bytes, HttpRequest& request);
// Decodes %XX escapes and '+' of a query component; nothing for a malformed escape.
std::optional<std::string> decodeComponent(std::string_view text);

} // namespace HttpRequestParsing

} // namespace orvane::simhelper
