#include "mcp/json_schema_check.hpp"

#include <gtest/gtest.h>

namespace orvane::mcp {
namespace {

using nlohmann::json;

struct SchemaCase {
    json schema;
    json value;
    std::optional<std::string> violation;
};

TEST(JsonSchemaCheckTest, ReportsTheFirstViolationByPath)
{
    const json point = {{"type", "object"},
        {"properties", {{"x", {{"type", "number"}}}, {"tags", {{"type", "array"}, {"items", {{"type", "string"}, {"maxLength", 3}}}}}}},
        {"required", {"x"}}, {"additionalProperties", false}};
    const std::vector<SchemaCase> cases = {
        {{{"type", "integer"}}, 3, std::nullopt},
        {{{"type", "integer"}}, 3.0, std::nullopt},
        {{{"type", "integer"}}, 3.5, "the arguments must be an integer"},
        {{{"type", "integer"}}, true, "the arguments must be an integer"},
        {{{"type", "number"}}, "3", "the arguments must be a number"},
        {{{"type", "boolean"}}, 0, "the arguments must be a boolean"},
        {{{"type", "string"}, {"minLength", 1}}, "", "the arguments must not be empty"},
        // Lengths count code points: "é" is one character in two bytes.
        {{{"type", "string"}, {"maxLength", 1}}, "\xC3\xA9", std::nullopt},
        {{{"type", "string"}, {"maxLength", 1}}, "ab", "the arguments must be at most 1 characters long"},
        {{{"type", "number"}, {"minimum", 1}}, 0.5, "the arguments must be at least 1"},
        {{{"type", "number"}, {"exclusiveMinimum", 0}}, 0, "the arguments must be greater than 0"},
        {{{"type", "number"}, {"maximum", 9}}, 10, "the arguments must be at most 9"},
        {{{"enum", {"a", "b"}}}, "c", "the arguments must be one of a, b"},
        {{{"type", "array"}, {"minItems", 1}}, json::array(), "the arguments must not be empty"},
        {{{"type", "array"}, {"maxItems", 2}}, json::array({1, 2}), std::nullopt},
        {{{"type", "array"}, {"maxItems", 2}}, json::array({1, 2, 3}), "the arguments must hold at most 2 items"},
        {point, {{"x", 1}}, std::nullopt},
        {point, json::object(), "missing required argument 'x'"},
        {point, {{"x", 1}, {"y", 2}}, "unknown argument 'y'"},
        {point, {{"x", 1}, {"tags", {"ok", "long"}}}, "argument 'tags[1]' must be at most 3 characters long"},
        {point, json::array(), "the arguments must be an object"},
        // Keywords the checker does not know are no violation.
        {{{"type", "string"}, {"format", "uri"}}, "not a uri", std::nullopt},
    };
    for (const auto& row : cases)
        EXPECT_EQ(JsonSchemaCheck::firstViolation(row.schema, row.value), row.violation) << row.schema << " " << row.value;
}

} // namespace
} // namespace orvane::mcp
