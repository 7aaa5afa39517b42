#include "core/protocol/parameter_readers.hpp"

#include "core/protocol/provider_error.hpp"

#include <cmath>

namespace orvane {

namespace {

const JSONValue* find(const JSONParams& params, const std::string& key)
{
    auto it = params.find(key);
    return it == params.end() ? nullptr : &it->second;
}

ProviderError missing(const std::string& key)
{
    return ProviderError::coded("invalid_argument", "missing " + key);
}

ProviderError outOfRange(const std::string& key)
{
    return ProviderError::coded("invalid_argument", key + " is out of range");
}

} // namespace

std::string requiredString(const JSONParams& params, const std::string& key)
{
    auto text = requiredStringAllowingEmpty(params, key);
    if (text.empty())
        throw missing(key);
    return text;
}

std::string requiredStringAllowingEmpty(const JSONParams& params, const std::string& key)
{
    const JSONValue* value = find(params, key);
    if (!value || !value->string())
        throw missing(key);
    return *value->string();
}

double requiredNumber(const JSONParams& params, const std::string& key)
{
    const JSONValue* value = find(params, key);
    if (!value || !value->number() || !std::isfinite(*value->number()))
        throw missing(key);
    return *value->number();
}

std::int64_t requiredInteger(const JSONParams& params, const std::string& key)
{
    auto integer = boundedInteger<std::int64_t>(requiredNumber(params, key));
    if (!integer)
        throw outOfRange(key);
    return *integer;
}

std::optional<std::int64_t> optionalInteger(const JSONParams& params, const std::string& key)
{
    const JSONValue* value = find(params, key);
    if (!value || !value->number())
        return std::nullopt;
    auto integer = boundedInteger<std::int64_t>(*value->number());
    if (!integer)
        throw outOfRange(key);
    return integer;
}

nlohmann::json jsonNullable(const std::optional<std::string>& text)
{
    return text ? nlohmann::json(*text) : nlohmann::json(nullptr);
}

std::optional<std::string> optionalString(const JSONParams& params, const std::string& key)
{
    const JSONValue* value = find(params, key);
    if (!value || !value->string())
        return std::nullopt;
    return *value->string();
}

std::optional<double> optionalNumber(const JSONParams& params, const std::string& key)
{
    const JSONValue* value = find(params, key);
    if (!value || !value->number())
        return std::nullopt;
    return *value->number();
}

bool optionalFlag(const JSONParams& params, const std::string& key, bool defaultValue)
{
    const JSONValue* value = find(params, key);
    if (!value || !value->boolean())
        return defaultValue;
    return *value->boolean();
}

std::optional<bool> optionalStrictFlag(const JSONParams& params, const std::string& key)
{
    const auto found = params.find(key);
    if (found == params.end() || found->second.isNull())
        return std::nullopt;
    if (const auto* flag = found->second.boolean())
        return *flag;
    throw ProviderError::coded("invalid_argument", key + " must be true or false");
}

std::optional<std::int64_t> optionalWholeNumberInRange(const JSONParams& params, const std::string& key, std::int64_t minimum,
    std::int64_t maximum)
{
    const auto found = params.find(key);
    if (found == params.end() || found->second.isNull())
        return std::nullopt;
    const double* number = found->second.number();
    const auto value = number && std::trunc(*number) == *number ? boundedInteger<std::int64_t>(*number) : std::nullopt;
    if (!value || *value < minimum || *value > maximum)
        throw ProviderError::coded("invalid_argument",
            key + " must be a whole number from " + std::to_string(minimum) + " to " + std::to_string(maximum));
    return value;
}

} // namespace orvane
