#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// Compares a presented token with the expected one in time that depends only on the
// longer length, never on where the first difference lies. An absent candidate is unequal.
bool constantTimeEquals(const std::optional<std::string>& candidate, std::string_view expected);

} // namespace orvane
