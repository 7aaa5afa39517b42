#pragma once
// Readers of the "windowId" and "windowIndex" request parameters. Absent keys give none; any
// present value that is not a number whose truncation fits fails with "invalid_argument".

#include "core/protocol/json_value.hpp"

#include <cstdint>
#include <optional>

namespace orvane::WindowParameters {

std::optional<std::uint32_t> requestedWindowId(const JSONParams& params);
std::optional<std::int64_t> requestedWindowIndex(const JSONParams& params);

} // namespace orvane::WindowParameters
