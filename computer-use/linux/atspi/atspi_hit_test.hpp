#pragma once
// Hit-testing one top-level window: from the window down to the deepest object under a point,
// one level at a time (each object is asked for its accessible at the point), at most
// AtspiAccessibility::hitTestDepthLimit levels. Chromium hit-tests a container by looking at every
// child, so a long container of rows is searched by row instead (AtspiRowSearch).

#include "linux/atspi/atspi_object.hpp"
#include "linux/atspi/atspi_window_placements.hpp"
#include "platform/geometry.hpp"
#include "platform/accessibility_service.hpp"

#include <string>

namespace orvane::AtspiHitTest {

// The deepest object of the window under a point in screen coordinates; the window itself when
// nothing of it is under the point. The point is asked in the coordinates the window reports its
// extents in (its placement's offset).
Element deepestElementAt(AtspiObject::Channel& channel, const std::string& busName, const AtspiWindowPlacements::WindowPlacement& window,
    Point point);

} // namespace orvane::AtspiHitTest
