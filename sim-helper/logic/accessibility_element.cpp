#include "logic/accessibility_element.hpp"

namespace orvane::simhelper {

void AxNodeCollection::collectAxNodes(const AccessibilityElement& element, int depth, std::vector<AxNodePayload>& nodes, int maxDepth,
    std::size_t maxNodes)
{
    if (depth > maxDepth || nodes.size() >= maxNodes)
        return;
    const std::string role = element.role().value_or("element");
    std::string name;
    for (const auto& candidate : {element.label(), element.title(), element.value()}) {
        if (candidate && !candidate->empty()) {
            name = *candidate;
            break;
        }
    }
    const ElementFrame frame = element.frame().value_or(ElementFrame{});
    if (!name.empty() || (frame.width > 0 && frame.height > 0)) {
        nodes.push_back({static_cast<std::int64_t>(nodes.size()), role, name, frame.x, frame.y, frame.width, frame.height});
    }
    for (const auto& child : element.children()) {
        if (nodes.size() >= maxNodes)
            return;
        if (child)
            collectAxNodes(*child, depth + 1, nodes, maxDepth, maxNodes);
    }
}

} // namespace orvane::simhelper
