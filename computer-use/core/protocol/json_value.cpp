#include "core/protocol/json_value.hpp"

namespace orvane {

JSONValue JSONValue::fromJson(const nlohmann::json& json)
{
    switch (json.type()) {
    case nlohmann::json::value_t::null:
    case nlohmann::json::value_t::discarded:
        return JSONValue(nullptr);
    case nlohmann::json::value_t::boolean:
        return JSONValue(json.get<bool>());
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float:
        return JSONValue(json.get<double>());
    case nlohmann::json::value_t::string:
        return JSONValue(json.get<std::string>());
    case nlohmann::json::value_t::array: {
        Array array;
        array.reserve(json.size());
        for (const auto& element : json)
            array.push_back(fromJson(element));
        return JSONValue(std::move(array));
    }
    case nlohmann::json::value_t::object: {
        Object object;
        for (const auto& [key, element] : json.items())
            object.emplace(key, fromJson(element));
        return JSONValue(std::move(object));
    }
    case nlohmann::json::value_t::binary:
        break;
    }
    return JSONValue(nullptr);
}

nlohmann::json JSONValue::toJson() const
{
    struct Visitor {
        nlohmann::json operator()(const std::string& text) const { return text; }
        nlohmann::json operator()(double number) const { return number; }
        nlohmann::json operator()(bool flag) const { return flag; }
        nlohmann::json operator()(std::nullptr_t) const { return nullptr; }
        nlohmann::json operator()(const Object& object) const
        {
            auto json = nlohmann::json::object();
            for (const auto& [key, value] : object)
                json[key] = value.toJson();
            return json;
        }
        nlohmann::json operator()(const Array& array) const
        {
            auto json = nlohmann::json::array();
            for (const auto& value : array)
                json.push_back(value.toJson());
            return json;
        }
    };
    return std::visit(Visitor{}, storage_);
}

} // namespace orvane
