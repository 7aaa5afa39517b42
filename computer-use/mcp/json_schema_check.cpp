#include "json_schema_check.hpp"

#include <cmath>
#include <cstdint>

namespace orvane::mcp::JsonSchemaCheck {

namespace {

using nlohmann::json;

std::string named(const std::string& path)
{
    return path.empty() ? "the arguments" : "argument '" + path + "'";
}

std::string joinedPath(const std::string& path, const std::string& key)
{
    return path.empty() ? key : path + "." + key;
}

bool isWholeNumber(const json& value)
{
    if (value.is_number_integer())
        return true;
    if (!value.is_number_float())
        return false;
    const double number = value.get<double>();
    return std::isfinite(number) && std::trunc(number) == number;
}

bool hasType(const json& value, const std::string& type)
{
    if (type == "object")
        return value.is_object();
    if (type == "array")
        return value.is_array();
    if (type == "string")
        return value.is_string();
    if (type == "boolean")
        return value.is_boolean();
    if (type == "number")
        return value.is_number() && std::isfinite(value.get<double>());
    if (type == "integer")
        return isWholeNumber(value);
    if (type == "null")
        return value.is_null();
    return true;
}

std::string article(const std::string& type)
{
    return (type == "object" || type == "array" || type == "integer") ? "an " + type : "a " + type;
}

// Code points, not bytes: the lengths JSON Schema counts.
std::size_t codePoints(const std::string& text)
{
    std::size_t count = 0;
    for (unsigned char byte : text)
        count += (byte & 0xC0) != 0x80;
    return count;
}

std::string numberText(const json& number)
{
    return number.dump();
}

// A length or count keyword ("minLength", "maxItems"): a whole number from 0.
std::optional<std::size_t> sizeBound(const json& schema, const char* keyword)
{
    const auto found = schema.find(keyword);
    if (found == schema.end() || !found->is_number_integer() || found->get<std::int64_t>() < 0)
        return std::nullopt;
    return found->get<std::size_t>();
}

std::optional<std::string> check(const json& schema, const json& value, const std::string& path)
{
    if (!schema.is_object())
        return std::nullopt;
    if (const auto type = schema.find("type"); type != schema.end() && type->is_string()) {
        if (!hasType(value, type->get<std::string>()))
            return named(path) + " must be " + article(type->get<std::string>());
    }
    if (const auto choices = schema.find("enum"); choices != schema.end() && choices->is_array()) {
        bool found = false;
        std::string listed;
        for (const auto& choice : *choices) {
            found = found || choice == value;
            listed += (listed.empty() ? "" : ", ") + (choice.is_string() ? choice.get<std::string>() : choice.dump());
        }
        if (!found)
            return named(path) + " must be one of " + listed;
    }
    if (value.is_number()) {
        const double number = value.get<double>();
        if (const auto minimum = schema.find("minimum"); minimum != schema.end() && minimum->is_number() && number < minimum->get<double>())
            return named(path) + " must be at least " + numberText(*minimum);
        if (const auto minimum = schema.find("exclusiveMinimum");
            minimum != schema.end() && minimum->is_number() && number <= minimum->get<double>())
            return named(path) + " must be greater than " + numberText(*minimum);
        if (const auto maximum = schema.find("maximum"); maximum != schema.end() && maximum->is_number() && number > maximum->get<double>())
            return named(path) + " must be at most " + numberText(*maximum);
    }
    if (value.is_string()) {
        const auto length = codePoints(value.get_ref<const std::string&>());
        if (const auto minimum = sizeBound(schema, "minLength"); minimum && length < *minimum)
            return *minimum == 1 ? named(path) + " must not be empty"
                                 : named(path) + " must be at least " + std::to_string(*minimum) + " characters long";
        if (const auto maximum = sizeBound(schema, "maxLength"); maximum && length > *maximum)
            return named(path) + " must be at most " + std::to_string(*maximum) + " characters long";
    }
    if (value.is_object()) {
        const auto properties = schema.find("properties");
        if (const auto required = schema.find("required"); required != schema.end() && required->is_array()) {
            for (const auto& key : *required) {
                if (key.is_string() && !value.contains(key.get<std::string>()))
                    return "missing required " + named(joinedPath(path, key.get<std::string>()));
            }
        }
        const auto additional = schema.find("additionalProperties");
        const bool closed = additional != schema.end() && additional->is_boolean() && !additional->get<bool>();
        for (const auto& [key, member] : value.items()) {
            const bool known = properties != schema.end() && properties->is_object() && properties->contains(key);
            if (!known) {
                if (closed)
                    return "unknown " + named(joinedPath(path, key));
                continue;
            }
            if (auto violation = check((*properties)[key], member, joinedPath(path, key)))
                return violation;
        }
    }
    if (value.is_array()) {
        if (const auto minimum = sizeBound(schema, "minItems"); minimum && value.size() < *minimum)
            return *minimum == 1 ? named(path) + " must not be empty"
                                 : named(path) + " must hold at least " + std::to_string(*minimum) + " items";
        if (const auto maximum = sizeBound(schema, "maxItems"); maximum && value.size() > *maximum)
            return named(path) + " must hold at most " + std::to_string(*maximum) + " items";
        if (const auto items = schema.find("items"); items != schema.end()) {
            for (std::size_t index = 0; index < value.size(); ++index) {
                if (auto violation = check(*items, value[index], path + "[" + std::to_string(index) + "]"))
                    return violation;
            }
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> firstViolation(const nlohmann::json& schema, const nlohmann::json& value)
{
    return check(schema, value, "");
}

} // namespace orvane::mcp::JsonSchemaCheck
