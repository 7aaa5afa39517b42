#include "core/protocol/request_fast_path.hpp"

#include <limits>
#include <simdjson.h>

namespace orvane::RequestFastPath {

namespace {

using simdjson::SUCCESS;
using simdjson::dom::element;
using simdjson::dom::element_type;

bool convertObject(simdjson::dom::object object, JSONValue::Object& converted);

// The conversion JSONValue::fromJson makes of what the generic parser builds from the same text.
// Fails on a key repeated in an object: the generic parser keeps the last, which this path does
// not reproduce.
bool convert(element value, JSONValue& converted)
{
    switch (value.type()) {
    case element_type::NULL_VALUE:
        converted = JSONValue(nullptr);
        return true;
    case element_type::BOOL:
        converted = JSONValue(value.get_bool().value_unsafe());
        return true;
    // Both parsers read an integer literal into a 64-bit integer when it fits one (the SIMD parser
    // rejects the others), and a literal with a fraction or an exponent correctly rounded.
    case element_type::INT64:
        converted = JSONValue(static_cast<double>(value.get_int64().value_unsafe()));
        return true;
    case element_type::UINT64:
        converted = JSONValue(static_cast<double>(value.get_uint64().value_unsafe()));
        return true;
    case element_type::DOUBLE:
        converted = JSONValue(value.get_double().value_unsafe());
        return true;
    case element_type::STRING:
        converted = JSONValue(std::string(value.get_string().value_unsafe()));
        return true;
    case element_type::ARRAY: {
        const auto elements = value.get_array().value_unsafe();
        JSONValue::Array array;
        array.reserve(elements.size());
        for (const element child : elements) {
            if (!convert(child, array.emplace_back()))
                return false;
        }
        converted = JSONValue(std::move(array));
        return true;
    }
    case element_type::OBJECT: {
        JSONValue::Object object;
        if (!convertObject(value.get_object().value_unsafe(), object))
            return false;
        converted = JSONValue(std::move(object));
        return true;
    }
    }
    return false;
}

bool convertObject(simdjson::dom::object object, JSONValue::Object& converted)
{
    for (const auto field : object) {
        auto [slot, inserted] = converted.try_emplace(std::string(field.key));
        if (!inserted || !convert(field.value, slot->second))
            return false;
    }
    return true;
}

} // namespace

static_assert(requestLineReadAheadBytes >= simdjson::SIMDJSON_PADDING);

std::optional<Request> decode(std::string_view line, std::size_t spareBytesAfterLine)
{
    // The reference answers a NUL byte with a detail of its own.
    if (line.find('\0') != std::string_view::npos)
        return std::nullopt;
    simdjson::dom::parser parser;
    // The SIMD parser refuses exactly the lines that nest deeper than the reference's limit.
    if (parser.allocate(line.size(), maxRequestNestingDepth) != SUCCESS)
        return std::nullopt;
    // The parser reads ahead past the end of its input: a line without room after it is copied.
    std::optional<simdjson::padded_string> padded;
    if (spareBytesAfterLine < requestLineReadAheadBytes)
        padded.emplace(line);
    const std::string_view input = padded ? std::string_view(padded->data(), padded->size()) : line;
    element root;
    simdjson::dom::object object;
    if (parser.parse(input.data(), input.size(), false).get(root) != SUCCESS || root.get_object().get(object) != SUCCESS)
        return std::nullopt;

    std::optional<element> id, method, params, token;
    for (const auto field : object) {
        std::optional<element>* slot = field.key == "id" ? &id
            : field.key == "method"                      ? &method
            : field.key == "params"                      ? &params
            : field.key == "token"                       ? &token
                                                         : nullptr;
        if (!slot)
            continue;
        if (*slot)
            return std::nullopt;
        *slot = field.value;
    }

    Request request;
    // An id written with a fraction or an exponent is left to the reference's rules for floats.
    if (!id)
        return std::nullopt;
    if (id->type() == element_type::INT64) {
        request.id = id->get_int64().value_unsafe();
    } else if (id->type() == element_type::UINT64) {
        const std::uint64_t value = id->get_uint64().value_unsafe();
        if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        request.id = static_cast<std::int64_t>(value);
    } else {
        return std::nullopt;
    }
    if (!method || method->type() != element_type::STRING)
        return std::nullopt;
    request.method = std::string(method->get_string().value_unsafe());
    if (params && params->type() != element_type::NULL_VALUE) {
        if (params->type() != element_type::OBJECT)
            return std::nullopt;
        JSONParams converted;
        if (!convertObject(params->get_object().value_unsafe(), converted))
            return std::nullopt;
        request.params = std::move(converted);
    }
    if (token && token->type() != element_type::NULL_VALUE) {
        if (token->type() != element_type::STRING)
            return std::nullopt;
        request.token = std::string(token->get_string().value_unsafe());
    }
    return request;
}

} // namespace orvane::RequestFastPath
