#pragma once
// JSONValue is the type of every request parameter: a tagged union of exactly
// string | number (64-bit float) | bool | object | array | null. Handlers read it
// only through the parameter readers; JSON true/false always decode as bool.

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace orvane {

class JSONValue {
public:
    using Object = std::map<std::string, JSONValue>;
    using Array = std::vector<JSONValue>;
    using Storage = std::variant<std::string, double, bool, Object, Array, std::nullptr_t>;

    JSONValue() : storage_(nullptr) {}
    JSONValue(std::string text) : storage_(std::move(text)) {}
    JSONValue(const char* text) : storage_(std::string(text)) {}
    JSONValue(double number) : storage_(number) {}
    JSONValue(int number) : storage_(static_cast<double>(number)) {}
    JSONValue(bool flag) : storage_(flag) {}
    JSONValue(Object object) : storage_(std::move(object)) {}
    JSONValue(Array array) : storage_(std::move(array)) {}
    JSONValue(std::nullptr_t) : storage_(nullptr) {}

    // Every JSON number, integral or not, becomes a double.
    static JSONValue fromJson(const nlohmann::json& json);
    nlohmann::json toJson() const;

    const std::string* string() const { return std::get_if<std::string>(&storage_); }
    const double* number() const { return std::get_if<double>(&storage_); }
    const bool* boolean() const { return std::get_if<bool>(&storage_); }
    const Object* object() const { return std::get_if<Object>(&storage_); }
    const Array* array() const { return std::get_if<Array>(&storage_); }
    bool isNull() const { return std::holds_alternative<std::nullptr_t>(storage_); }

    const Storage& storage() const { return storage_; }
    bool operator==(const JSONValue& other) const = default;

private:
    Storage storage_;
};

// The parameters of one request.
using JSONParams = JSONValue::Object;

} // namespace orvane
