#include "core/windows/window_parameters.hpp"

#include "core/protocol/parameter_readers.hpp"
#include "core/protocol/provider_error.hpp"

namespace orvane::WindowParameters {

namespace {

template <typename Integer> std::optional<Integer> nonNegativeNumber(const JSONParams& params, const std::string& key)
{
    const auto entry = params.find(key);
    if (entry == params.end())
        return std::nullopt;
    const double* number = entry->second.number();
    std::optional<Integer> value;
    if (number && *number >= 0)
        value = boundedInteger<Integer>(*number);
    if (!value)
        throw ProviderError::coded("invalid_argument", key + " is out of range");
    return value;
}

} // namespace

std::optional<std::uint32_t> requestedWindowId(const JSONParams& params)
{
    return nonNegativeNumber<std::uint32_t>(params, "windowId");
}

std::optional<std::int64_t> requestedWindowIndex(const JSONParams& params)
{
    return nonNegativeNumber<std::int64_t>(params, "windowIndex");
}

} // namespace orvane::WindowParameters
