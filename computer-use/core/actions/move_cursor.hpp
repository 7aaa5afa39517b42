#pragma once
// The "moveCursor" action: the pointer moved to an element, a window point or a recognised
// text region — the real pointer when the target window is in front (or the request asks for
// the foreground), else a background move event to the target process. A move has no effect
// to verify, so it is always reported unverifiable.

#include "core/actions/action_context.hpp"
#include "core/actions/delivery_outcome.hpp"
#include "core/protocol/json_value.hpp"

namespace orvane {

namespace MoveCursor {
DeliveryOutcome moveCursor(const ActionContext& context, const JSONParams& params);
} // namespace MoveCursor

namespace Input {
// Moves the real pointer with a foreground event; throws "accessibility_error".
void moveCursor(EventPoster& events, Point to);
} // namespace Input

} // namespace orvane
