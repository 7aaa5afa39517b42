#include "core/actions/press_expectation.hpp"

#include "core/accessibility/accessibility_attributes.hpp"

#include <array>
#include <string_view>

namespace orvane::PressExpectation {

namespace {

constexpr std::array<std::string_view, 4> toggleRoles{"AXCheckBox", "AXRadioButton", "AXSwitch", "AXToggle"};
constexpr std::array<std::string_view, 4> selectableRoles{"AXTab", "AXRow", "AXCell", "AXRadioButton"};

bool among(std::string_view role, const auto& roles)
{
    for (const auto candidate : roles) {
        if (candidate == role)
            return true;
    }
    return false;
}

// A check state: a boolean, or a number 0 (off), 1 (on) or 2 (mixed).
std::optional<double> checkState(const std::optional<AccessibilityValue>& value)
{
    if (!value)
        return std::nullopt;
    if (const auto* flag = std::get_if<bool>(&*value))
        return *flag ? 1.0 : 0.0;
    if (const auto* integer = std::get_if<std::int64_t>(&*value))
        return static_cast<double>(*integer);
    if (const auto* real = std::get_if<double>(&*value))
        return *real;
    return std::nullopt;
}

} // namespace

Change expectedChange(const ElementState& before)
{
    if (among(before.role, toggleRoles) && checkState(before.value))
        return Change::toggled;
    if (before.expanded)
        return Change::expanded;
    if (among(before.role, selectableRoles) && before.selected == false)
        return Change::selected;
    return Change::windowChange;
}

bool showsExpectedChange(Change change, const ElementState& before, const ElementState& after)
{
    switch (change) {
    case Change::windowChange:
        return true;
    case Change::toggled: {
        const auto now = checkState(after.value);
        if (!now)
            return false;
        if (before.role == "AXRadioButton")
            return *now == 1.0 && checkState(before.value) != 1.0;
        return now != checkState(before.value);
    }
    case Change::expanded:
        return after.expanded && after.expanded != before.expanded;
    case Change::selected:
        return after.selected == true;
    }
    return false;
}

ElementState read(AccessibilityService& service, const Element& element)
{
    ElementState state;
    state.role = AccessibilityAttributes::stringAttribute(service, element, "AXRole").value_or("");
    if (auto reply = service.copyAttributeValue(element, "AXValue"); reply.result == AccessibilityResult::success)
        state.value = std::move(reply.value);
    state.selected = AccessibilityAttributes::boolAttribute(service, element, "AXSelected");
    state.expanded = AccessibilityAttributes::boolAttribute(service, element, "AXExpanded");
    return state;
}

} // namespace orvane::PressExpectation
