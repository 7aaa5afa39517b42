#pragma once
// The "drag" action: the left button pressed at one element or window point, moved to
// another and released — as background events to the target process, or after bringing the
// window forward as foreground events whose recipient is checked first. The effect is judged
// by the accessibility state digest.

#include "core/actions/action_context.hpp"
#include "core/actions/delivery_outcome.hpp"
#include "core/protocol/json_value.hpp"

namespace orvane::DragDelivery {

inline constexpr int backgroundDragSteps = 8;
inline constexpr int foregroundDragSteps = 10;
inline constexpr std::int64_t foregroundPressPauseMicroseconds = 50000;
inline constexpr std::int64_t foregroundStepPauseMicroseconds = 10000;

DeliveryOutcome drag(const ActionContext& context, const JSONParams& params);

} // namespace orvane::DragDelivery
