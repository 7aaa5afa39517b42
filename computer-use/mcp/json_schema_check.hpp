#pragma once
// JsonSchemaCheck checks tool arguments against the input schemas of the tool table before a
// request reaches the provider, so that a model learns which argument was wrong in words it can
// act on. It understands the part of JSON Schema the table uses: "type" (object, string,
// integer, number, boolean, array), "properties", "required", "additionalProperties": false,
// "enum", "minimum", "maximum", "exclusiveMinimum", "minLength", "maxLength" and "items".
// Other keywords are ignored. Pure functions.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace orvane::mcp::JsonSchemaCheck {

// The first violation of `schema` by `value`, as a sentence naming the argument by its path
// ("clickCount", "targetBounds.w"); absent when the value conforms.
[[nodiscard]] std::optional<std::string> firstViolation(const nlohmann::json& schema, const nlohmann::json& value);

} // namespace orvane::mcp::JsonSchemaCheck
