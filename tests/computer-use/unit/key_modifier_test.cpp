#include "core/actions/key_modifier.hpp"
#include "core/protocol/provider_error.hpp"
#include "platform/event_poster.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

constexpr KeyModifier command{55, EventFlags::command};
constexpr KeyModifier control{59, EventFlags::control};
constexpr KeyModifier option{58, EventFlags::alternate};
constexpr KeyModifier shift{56, EventFlags::shift};

TEST(KeyModifier, EveryNameMapsToItsKeyAndFlag)
{
    const std::pair<const char*, KeyModifier> names[]
        = {{"cmd", command}, {"command", command}, {"meta", command}, {"super", command}, {"win", command}, {"cmdorctrl", command},
            {"commandorcontrol", command}, {"ctrl", control}, {"control", control}, {"alt", option}, {"option", option}, {"shift", shift}};
    for (const auto& [name, modifier] : names)
        EXPECT_EQ(keyModifierNamed(name), modifier) << name;
    EXPECT_EQ(keyModifierNamed("Cmd"), std::nullopt);
    EXPECT_EQ(keyModifierNamed("fn"), std::nullopt);
}

TEST(KeyModifier, ParsesClickModifierText)
{
    struct Case {
        std::optional<std::string> text;
        std::vector<KeyModifier> modifiers;
        std::string error;
    };
    const Case cases[] = {
        {std::nullopt, {}, ""},
        {" \n", {}, ""},
        {"Cmd + Shift", {command, shift}, ""},
        {"ctrl+ctrl", {control, control}, ""},
        {" OPTION\t", {option}, ""},
        {"cmd++shift", {}, "invalid_argument: click modifiers require modifier keys only"},
        {"cmd+", {}, "invalid_argument: click modifiers require modifier keys only"},
        // Empty pieces are reported before unknown names.
        {"Hyper++", {}, "invalid_argument: click modifiers require modifier keys only"},
        {"cmd + Hyper ", {}, "invalid_argument: unsupported click modifier 'hyper'"},
    };
    for (const auto& test : cases) {
        std::string error;
        std::vector<KeyModifier> modifiers;
        try {
            modifiers = parseModifiers(test.text);
        } catch (const ProviderError& failure) {
            error = failure.code() + ": " + failure.message();
        }
        EXPECT_EQ(error, test.error) << test.text.value_or("(absent)");
        EXPECT_EQ(modifiers, test.modifiers) << test.text.value_or("(absent)");
    }
    EXPECT_EQ(modifierFlags({command, shift, shift}), EventFlags::command | EventFlags::shift);
}

} // namespace
} // namespace orvane
