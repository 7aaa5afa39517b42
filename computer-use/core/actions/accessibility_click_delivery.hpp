#pragma once
// Clicks as accessibility actions: which actions stand for a button and click count, tried in
// order until one works. A left click presses, confirms, opens, picks or shows the default
// interface, and as a last resort selects the element; a right click shows the menu; a double
// click opens; a middle click has no accessibility form. Pure sequencing over callbacks.

#include "core/actions/action_argument_validation.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orvane::AccessibilityClickDelivery {

inline const std::vector<std::string> leftClickActions{"AXPress", "AXConfirm", "AXOpen", "AXPick", "AXShowDefaultUI"};
inline const std::vector<std::string> doubleClickActions{"AXOpen"};

struct Step {
    // An action by name; empty for "write true to AXSelected".
    std::string action;
    static Step performing(std::string name) { return {std::move(name)}; }
    static Step setSelectedTrue() { return {}; }
    bool isSetSelectedTrue() const { return action.empty(); }
    bool operator==(const Step&) const = default;
};

std::vector<Step> steps(MouseButtonSelection button, int clickCount);

// The name of the first step that worked ("AXSelected" for the selection), or none.
std::optional<std::string> perform(MouseButtonSelection button, int clickCount,
    const std::function<bool(const std::string& action)>& performAction, const std::function<bool()>& selectElement);

} // namespace orvane::AccessibilityClickDelivery
