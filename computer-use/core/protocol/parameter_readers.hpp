#pragma once
// The readers every handler uses for its parameters. A present value of the wrong type is
// treated exactly like an absent one, unless a reader says otherwise. All failures are
// "invalid_argument".

#include "core/protocol/json_value.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace orvane {

std::string requiredString(const JSONParams& params, const std::string& key);
std::string requiredStringAllowingEmpty(const JSONParams& params, const std::string& key);
double requiredNumber(const JSONParams& params, const std::string& key);
std::int64_t requiredInteger(const JSONParams& params, const std::string& key);
std::optional<std::int64_t> optionalInteger(const JSONParams& params, const std::string& key);
nlohmann::json jsonNullable(const std::optional<std::string>& text);

// A whole number from `minimum` to `maximum` under a key; absent when the key is missing or null;
// throws "invalid_argument" "{key} must be a whole number from {minimum} to {maximum}" for any
// other value (another type, a fraction, out of range). Unlike optionalInteger, nothing is truncated.
std::optional<std::int64_t> optionalWholeNumberInRange(const JSONParams& params, const std::string& key, std::int64_t minimum,
    std::int64_t maximum);

// The string, number or bool under a key; absent when the key is missing or holds another type.
std::optional<std::string> optionalString(const JSONParams& params, const std::string& key);
std::optional<double> optionalNumber(const JSONParams& params, const std::string& key);
bool optionalFlag(const JSONParams& params, const std::string& key, bool defaultValue);
// A bool under a key; absent when the key is missing or null; throws "invalid_argument"
// "{key} must be true or false" for any other value. For flags a client could mistype and then
// not notice that nothing happened.
std::optional<bool> optionalStrictFlag(const JSONParams& params, const std::string& key);

// Truncates toward zero, then converts exactly; absent when the result does not fit.
template <typename Integer> std::optional<Integer> boundedInteger(double value)
{
    static_assert(std::numeric_limits<Integer>::is_integer);
    if (!std::isfinite(value))
        return std::nullopt;
    // long double holds every 64-bit integer bound exactly on this platform.
    static_assert(std::numeric_limits<long double>::digits >= 64);
    const long double truncated = std::trunc(static_cast<long double>(value));
    if (truncated < static_cast<long double>(std::numeric_limits<Integer>::min())
        || truncated > static_cast<long double>(std::numeric_limits<Integer>::max()))
        return std::nullopt;
    return static_cast<Integer>(truncated);
}

} // namespace orvane
