#include "core/protocol/constant_time_equals.hpp"

#include <algorithm>

namespace orvane {

bool constantTimeEquals(const std::optional<std::string>& candidate, std::string_view expected)
{
    if (!candidate)
        return false;
    const std::string_view given = *candidate;
    unsigned difference = given.size() == expected.size() ? 0U : 1U;
    const std::size_t longer = std::max(given.size(), expected.size());
    for (std::size_t index = 0; index < longer; ++index) {
        const auto left = index < given.size() ? static_cast<unsigned char>(given[index]) : 0U;
        const auto right = index < expected.size() ? static_cast<unsigned char>(expected[index]) : 0U;
        difference |= left ^ right;
    }
    return difference == 0;
}

} // namespace orvane
