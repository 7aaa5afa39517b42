#pragma once
// Turning an action's window-local targets into global points: an element's point is the
// centre of its record's frame, a coordinate point is the request's x and y, both offset by
// the snapshot window's origin. Pure; safe on any thread.

#include "core/snapshot/element_record.hpp"
#include "platform/geometry.hpp"
#include "core/protocol/json_value.hpp"
#include "core/snapshot/snapshot.hpp"

#include <optional>
#include <string>

namespace orvane::WindowPoints {

// None when the record has no frame.
std::optional<Point> elementPoint(const ElementRecord& record, const Snapshot& snapshot);
// Reads the two required numbers (x first); throws the reader's "invalid_argument".
Point coordinatePoint(const JSONParams& params, const Snapshot& snapshot, const std::string& xKey = "x", const std::string& yKey = "y");

// Throws "invalid_argument" when a foreground pointer event at the global `point` would fall
// outside the snapshot's window: there it reaches whatever window lies under it, another
// application's or the desktop's. `action` names the action in the message ("click", "drag").
void requireInsideWindow(const Snapshot& snapshot, Point point, const std::string& action);

// The point `step` steps of `steps` along the way from one point to another; the last step is
// exactly the end point.
Point pointAlongTheWay(Point from, Point to, int step, int steps);

} // namespace orvane::WindowPoints
