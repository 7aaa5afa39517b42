#include "core/actions/accessibility_click_delivery.hpp"

namespace orvane::AccessibilityClickDelivery {

std::vector<Step> steps(MouseButtonSelection button, int clickCount)
{
    std::vector<Step> sequence;
    switch (button) {
    case MouseButtonSelection::left:
        for (const auto& action : clickCount >= 2 ? doubleClickActions : leftClickActions)
            sequence.push_back(Step::performing(action));
        if (clickCount < 2)
            sequence.push_back(Step::setSelectedTrue());
        break;
    case MouseButtonSelection::right:
        if (clickCount < 2)
            sequence.push_back(Step::performing("AXShowMenu"));
        break;
    case MouseButtonSelection::middle:
        break;
    }
    return sequence;
}

std::optional<std::string> perform(MouseButtonSelection button, int clickCount,
    const std::function<bool(const std::string& action)>& performAction, const std::function<bool()>& selectElement)
{
    for (const auto& step : steps(button, clickCount)) {
        if (step.isSetSelectedTrue()) {
            if (selectElement())
                return "AXSelected";
        } else if (performAction(step.action)) {
            return step.action;
        }
    }
    return std::nullopt;
}

} // namespace orvane::AccessibilityClickDelivery
