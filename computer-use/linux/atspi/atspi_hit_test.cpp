#include "linux/atspi/atspi_hit_test.hpp"

#include "linux/atspi/atspi_accessibility.hpp"
#include "linux/atspi/atspi_row_search.hpp"

namespace orvane::AtspiHitTest {

Element deepestElementAt(AtspiObject::Channel& channel, const std::string& busName, const AtspiWindowPlacements::WindowPlacement& window,
    Point point)
{
    const Point reported{point.x - window.offset.x, point.y - window.offset.y};
    Element current = AtspiElementReference::element(busName, window.path);
    for (int depth = 0; depth < AtspiAccessibility::hitTestDepthLimit; ++depth) {
        AtspiObject object(channel, *current.as<AtspiElementReference>());
        const auto rowCount = AtspiRowSearch::longContainerRowCount(object);
        const auto child = rowCount ? AtspiRowSearch(channel, object).rowAt(*rowCount, reported) : object.accessibleAtPoint(reported);
        if (!child || *child == current)
            break;
        current = *child;
    }
    return current;
}

} // namespace orvane::AtspiHitTest
