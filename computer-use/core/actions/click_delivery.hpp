#pragma once
// The "click" action (and "rightClick" and "doubleClick", which the dispatcher turns into
// clicks): a button pressed on an element, a window point or a recognised-text region,
// delivered as an accessibility action, as background events to the target process, or as
// foreground events fenced against another window taking the point — as far as the request's
// delivery mode allows. The effect is judged by the accessibility state digest.

#include "core/actions/action_context.hpp"
#include "core/actions/delivery_outcome.hpp"
#include "core/protocol/json_value.hpp"
#include "core/snapshot/snapshot.hpp"

#include <optional>

namespace orvane::ClickDelivery {

inline constexpr std::int64_t backgroundInterEventPauseMicroseconds = 25000;

DeliveryOutcome click(const ActionContext& context, const JSONParams& params);

// The global centre of the window-local "targetBounds", when they are usable.
std::optional<Point> targetBoundsCenter(const JSONParams& params, const Snapshot& snapshot);

} // namespace orvane::ClickDelivery
