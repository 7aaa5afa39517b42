#include "core/protocol/request.hpp"

#include "core/protocol/request_fast_path.hpp"
#include "core/support/utf8.hpp"

#include <cmath>
#include <limits>

namespace orvane {

namespace {

std::optional<std::int64_t> integralId(const nlohmann::json& id)
{
    if (id.is_number_integer() && !id.is_number_unsigned())
        return id.get<std::int64_t>();
    if (id.is_number_unsigned()) {
        const auto value = id.get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return static_cast<std::int64_t>(value);
    }
    if (id.is_number_float()) {
        const double value = id.get<double>();
        // An integer literal in range is never a float here: the parser keeps those exact. A float
        // of -2^63 is therefore a literal below the range rounded up to it (-9223372036854775809),
        // and 2^63 is the first value above it.
        if (!std::isfinite(value) || std::trunc(value) != value || value <= -9223372036854775808.0 || value >= 9223372036854775808.0)
            return std::nullopt;
        return static_cast<std::int64_t>(value);
    }
    return std::nullopt;
}

MalformedRequest malformed(const nlohmann::json& object, std::string detail)
{
    auto it = object.find("id");
    return MalformedRequest{it == object.end() ? nlohmann::json(nullptr) : *it, std::move(detail)};
}

// Whether arrays and objects nest deeper than `limit` anywhere in the line, brackets inside
// strings aside. The parser and everything that walks a request recurse once per level, so a
// line of a few kilobytes nested thousands deep would overflow the stack.
bool nestsDeeperThan(std::string_view line, int limit)
{
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char character : line) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (character == '\\')
                escaped = true;
            else if (character == '"')
                inString = false;
        } else if (character == '"') {
            inString = true;
        } else if (character == '[' || character == '{') {
            if (++depth > limit)
                return true;
        } else if (character == ']' || character == '}') {
            --depth;
        }
    }
    return false;
}

} // namespace

DecodedRequest decodeRequestLineReference(std::string_view line)
{
    // JSON has no place for a NUL byte (in a string it must be escaped), and the parser takes one
    // for the end of its input: whatever followed it would be ignored.
    if (line.find('\0') != std::string_view::npos)
        return MalformedRequest{nullptr, "the request line holds a NUL byte"};
    if (nestsDeeperThan(line, maxRequestNestingDepth))
        return MalformedRequest{nullptr, "the request nests deeper than " + std::to_string(maxRequestNestingDepth) + " levels"};
    nlohmann::json json;
    try {
        json = nlohmann::json::parse(line);
    } catch (const nlohmann::json::exception& error) {
        // The parser's message quotes what it read last, which can be most of the line.
        const std::string_view message = error.what();
        const auto excerpt = Utf8::prefix(message, maxMalformedDetailBytes);
        return MalformedRequest{nullptr, std::string(excerpt) + (excerpt.size() < message.size() ? "…" : "")};
    }
    if (!json.is_object())
        return MalformedRequest{nullptr, "the request is not a JSON object"};

    Request request;
    auto id = json.find("id");
    if (id == json.end())
        return malformed(json, "the request has no \"id\"");
    auto integral = integralId(*id);
    if (!integral)
        return malformed(json, "\"id\" is not an integer");
    request.id = *integral;

    auto method = json.find("method");
    if (method == json.end())
        return malformed(json, "the request has no \"method\"");
    if (!method->is_string())
        return malformed(json, "\"method\" is not a string");
    request.method = method->get<std::string>();

    if (auto params = json.find("params"); params != json.end() && !params->is_null()) {
        if (!params->is_object())
            return malformed(json, "\"params\" is not an object");
        request.params = *JSONValue::fromJson(*params).object();
    }
    if (auto token = json.find("token"); token != json.end() && !token->is_null()) {
        if (!token->is_string())
            return malformed(json, "\"token\" is not a string");
        request.token = token->get<std::string>();
    }
    return request;
}

DecodedRequest decodeRequestLine(std::string_view line, std::size_t spareBytesAfterLine)
{
    if (auto request = RequestFastPath::decode(line, spareBytesAfterLine))
        return std::move(*request);
    return decodeRequestLineReference(line);
}

} // namespace orvane
