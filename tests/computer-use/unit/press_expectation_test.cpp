#include "core/actions/press_expectation.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

using PressExpectation::Change;
using PressExpectation::ElementState;

ElementState state(std::string role, std::optional<AccessibilityValue> value = std::nullopt, std::optional<bool> selected = std::nullopt,
    std::optional<bool> expanded = std::nullopt)
{
    return {std::move(role), std::move(value), selected, expanded};
}

TEST(PressExpectationTest, APressIsJudgedByTheStateItsElementShouldChange)
{
    const auto unticked = state("AXCheckBox", AccessibilityValue(false));
    const auto ticked = state("AXCheckBox", AccessibilityValue(true));
    const auto radioOff = state("AXRadioButton", AccessibilityValue(std::int64_t{0}));
    const auto radioOn = state("AXRadioButton", AccessibilityValue(std::int64_t{1}));
    const auto collapsed = state("AXComboBox", std::nullopt, std::nullopt, false);
    const auto expanded = state("AXComboBox", std::nullopt, std::nullopt, true);
    const auto tab = state("AXTab", std::nullopt, false);
    const auto chosenTab = state("AXTab", std::nullopt, true);
    const auto button = state("AXButton", AccessibilityValue(std::string("OK")));
    const struct {
        const char* name;
        ElementState before;
        ElementState after;
        Change change;
        bool shows;
    } cases[] = {
        {"check box ticked", unticked, ticked, Change::toggled, true},
        {"check box unticked", ticked, unticked, Change::toggled, true},
        {"check box left as it was", unticked, unticked, Change::toggled, false},
        {"check box whose value went away", unticked, state("AXCheckBox"), Change::toggled, false},
        {"radio button turned on", radioOff, radioOn, Change::toggled, true},
        {"radio button already on stays on", radioOn, radioOn, Change::toggled, false},
        {"combo box opened", collapsed, expanded, Change::expanded, true},
        {"combo box left closed", collapsed, collapsed, Change::expanded, false},
        {"tab chosen", tab, chosenTab, Change::selected, true},
        {"tab not chosen", tab, tab, Change::selected, false},
        {"chosen tab pressed again", chosenTab, chosenTab, Change::windowChange, true},
        {"plain button", button, button, Change::windowChange, true},
        {"check box without a check state", state("AXCheckBox", AccessibilityValue(std::string("x"))), state("AXCheckBox"),
            Change::windowChange, true},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(PressExpectation::expectedChange(test.before), test.change) << test.name;
        EXPECT_EQ(PressExpectation::showsExpectedChange(test.change, test.before, test.after), test.shows) << test.name;
    }
}

} // namespace
} // namespace orvane
