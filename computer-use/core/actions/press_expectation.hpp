#pragma once
// What a press of an element should change, read from the element itself: a check box, radio
// button or switch its value (a radio button turns on), an element with an expanded state that
// state, an unselected tab, row or cell its selection. Any other element (a plain button, a link,
// a menu item) implies no more than some change of its window, which the state digest and the
// tree show. A press whose expected change is the element's own state is confirmed by that
// state alone: a focus that moved or a window that changed does not stand in for it.

#include "platform/accessibility_service.hpp"

#include <optional>
#include <string>

namespace orvane::PressExpectation {

enum class Change { windowChange, toggled, expanded, selected };

struct ElementState {
    std::string role;
    std::optional<AccessibilityValue> value;
    std::optional<bool> selected;
    std::optional<bool> expanded;
    bool operator==(const ElementState&) const = default;
};

// Why a press is not confirmed when its element's expected state did not change.
inline constexpr const char* unchangedStateReason = "element_state_unchanged";

Change expectedChange(const ElementState& before);
// Whether `after` shows the change a press of `before` should make; true for windowChange,
// which the element's state cannot show either way.
bool showsExpectedChange(Change change, const ElementState& before, const ElementState& after);

// The element's "AXRole", "AXValue", "AXSelected" and "AXExpanded"; never throws.
ElementState read(AccessibilityService& service, const Element& element);

} // namespace orvane::PressExpectation
