#include "core/actions/element_actions.hpp"
#include "core/actions/key_map.hpp"
#include "core/actions/keyboard_actions.hpp"
#include "core/actions/text_input.hpp"
#include "core/support/utf16_text.hpp"

#include <gtest/gtest.h>
#include <set>

namespace orvane {
namespace {

TEST(KeyMapTest, EveryKeyNameHasItsVirtualKeyCode)
{
    const std::vector<std::pair<std::string, std::uint16_t>> expected{
        {"a", 0},
        {"s", 1},
        {"d", 2},
        {"f", 3},
        {"h", 4},
        {"g", 5},
        {"z", 6},
        {"x", 7},
        {"c", 8},
        {"v", 9},
        {"b", 11},
        {"q", 12},
        {"w", 13},
        {"e", 14},
        {"r", 15},
        {"y", 16},
        {"t", 17},
        {"1", 18},
        {"2", 19},
        {"3", 20},
        {"4", 21},
        {"6", 22},
        {"5", 23},
        {"=", 24},
        {"9", 25},
        {"7", 26},
        {"-", 27},
        {"8", 28},
        {"0", 29},
        {"]", 30},
        {"o", 31},
        {"u", 32},
        {"[", 33},
        {"i", 34},
        {"p", 35},
        {"return", 36},
        {"enter", 36},
        {"l", 37},
        {"j", 38},
        {"'", 39},
        {"k", 40},
        {";", 41},
        {"\\", 42},
        {",", 43},
        {"/", 44},
        {"n", 45},
        {"m", 46},
        {".", 47},
        {"tab", 48},
        {"space", 49},
        {"`", 50},
        {"backspace", 51},
        {"delete", 51},
        {"escape", 53},
        {"esc", 53},
        {"left", 123},
        {"right", 124},
        {"down", 125},
        {"up", 126},
        {"insert", 114},
        {"home", 115},
        {"pageup", 116},
        {"page_up", 116},
        {"forwarddelete", 117},
        {"end", 119},
        {"pagedown", 121},
        {"page_down", 121},
    };
    ASSERT_EQ(expected.size(), 67u);
    ASSERT_EQ(KeyMap::codes.size(), expected.size());
    std::set<std::string_view> names;
    for (const auto& entry : KeyMap::codes)
        EXPECT_TRUE(names.insert(entry.name).second) << entry.name;
    for (const auto& [name, code] : expected)
        EXPECT_EQ(KeyMap::keyCode(name), code) << name;
    // Lower case only; no function, keypad or modifier keys.
    for (const std::string_view name : {"A", "Return", "f5", "kp_1", "shift", "cmd", ""})
        EXPECT_EQ(KeyMap::keyCode(name), std::nullopt) << name;
}

TEST(KeyboardActionsLogicTest, SelectAllShortcutNeedsACommandModifierAndA)
{
    const std::pair<std::string, bool> cases[] = {
        {"cmd+a", true},
        {"Cmd-A", true},
        {" command + a ", true},
        {"META+A", true},
        {"cmdorctrl+a", true},
        {"CommandOrControl-a", true},
        {"shift+cmd+a", true},
        {"cmd++a", true},
        {"super+a", false},
        {"win+a", false},
        {"ctrl+a", false},
        {"a", false},
        {"cmd+a+b", false},
        {"cmd", false},
        {"", false},
        {"a+cmd", false},
    };
    for (const auto& [key, expected] : cases)
        EXPECT_EQ(KeyboardActions::isSelectAllShortcut(key), expected) << key;
}

TEST(ElementActionsLogicTest, SecondaryActionsResolveByReadableOrRawName)
{
    const std::vector<std::string> actions{"AXPress", "AXShowMenu", "AXScrollDownByPage", "AXZoomWindow", "AXIncrement"};
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"show menu", "AXShowMenu"},
        {"Show Menu", "AXShowMenu"},
        {"axshowmenu", "AXShowMenu"},
        {"scroll down", "AXScrollDownByPage"},
        {"zoom the window", "AXZoomWindow"},
        {"increment", "AXIncrement"},
        {"press", "AXPress"},
        // Not offered, but a raw name: tried as given.
        {"AXRaise", "AXRaise"},
        {"axraise", std::nullopt},
        {"raise", std::nullopt},
        {"show  menu", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [requested, expected] : cases)
        EXPECT_EQ(ElementActions::resolveSecondaryAction(requested, actions), expected) << requested;
}

TEST(Utf16TextTest, MeasuresCutsAndFindsInUtf16Units)
{
    const std::string text = "a\xf0\x9f\x98\x80"
                             "b\xc3\xa9"; // a, emoji (2 units), b, e-acute
    EXPECT_EQ(Utf16Text::length(text), 5u);
    EXPECT_EQ(Utf16Text::toUtf16(text), (std::u16string{u'a', 0xD83D, 0xDE00, u'b', u'\u00e9'}));
    EXPECT_EQ(Utf16Text::slice(text, 1, 3), "\xf0\x9f\x98\x80");
    // An offset inside the pair rounds down to its start.
    EXPECT_EQ(Utf16Text::slice(text, 2, 4),
        "\xf0\x9f\x98\x80"
        "b");
    EXPECT_EQ(Utf16Text::slice(text, 3, 99), "b\xc3\xa9");
    EXPECT_EQ(Utf16Text::slice(text, 4, 1), "");
    EXPECT_EQ(Utf16Text::find(text, "b"), 3u);
    EXPECT_EQ(Utf16Text::find(text, "B"), std::nullopt);
    EXPECT_EQ(Utf16Text::find(text, ""), 0u);
    EXPECT_EQ(Utf16Text::find("", "x"), std::nullopt);
}

TEST(TextInputLogicTest, PreviewsAreOneLineAndCutAfter120Characters)
{
    EXPECT_EQ(TextInput::preview("one\ntwo\r\nthree"), "one two  three");
    EXPECT_EQ(TextInput::preview(std::string(120, 'x')), std::string(120, 'x'));
    EXPECT_EQ(TextInput::preview(std::string(121, 'x')), std::string(120, 'x') + "...");
    // Characters, not bytes: 121 two-byte letters keep 120 of them.
    std::string accented;
    for (int count = 0; count < 121; ++count)
        accented += "\xc3\xa9";
    EXPECT_EQ(TextInput::preview(accented), accented.substr(0, 240) + "...");
}

TEST(KeyboardTypedTextTest, KeysThatTypePlainTextAreKnown)
{
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"a", "a"},
        {"A", "a"},
        {"shift+a", "A"},
        {"7", "7"},
        {";", ";"},
        {"space", " "},
        {"shift+space", std::nullopt},
        {"shift+7", std::nullopt},
        {"cmd+a", std::nullopt},
        {"ctrl+v", std::nullopt},
        {"alt+x", std::nullopt},
        {"return", std::nullopt},
        {"tab", std::nullopt},
        {"backspace", std::nullopt},
        {"left", std::nullopt},
        {"F5", std::nullopt},
        {"shift", std::nullopt},
        {"a+b", "b"},
        {" a", std::nullopt},
    };
    for (const auto& [key, text] : cases)
        EXPECT_EQ(KeyboardActions::typedTextOfKey(key), text) << key;
}

} // namespace
} // namespace orvane
