#include "logic/hid_usage_table.hpp"

#include <gtest/gtest.h>

namespace orvane::simhelper {
namespace {

TEST(HidUsageTableTest, EveryCharacterRowMapsToItsUsageAndShift)
{
    struct Row {
        std::string characters;
        int firstUsage;
        bool shift;
        bool consecutive; // usages count up along the characters
    };
    const Row rows[] = {
        {"abcdefghijklmnopqrstuvwxyz", 4, false, true},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", 4, true, true},
        {"123456789", 30, false, true},
        {"0", 39, false, true},
        {"!@#$%^&*()", 30, true, true},
        {"\n", 40, false, false},
        {"\r", 40, false, false},
        {"\t", 43, false, false},
        {" ", 44, false, false},
    };
    for (const auto& row : rows) {
        for (std::size_t i = 0; i < row.characters.size(); ++i) {
            const int expected = row.firstUsage + (row.consecutive ? static_cast<int>(i) : 0);
            EXPECT_EQ(HidUsageTable::hidUsageForChar(row.characters.substr(i, 1)), (HidUsage{expected, row.shift})) << row.characters[i];
        }
    }
    EXPECT_EQ(HidUsageTable::hidUsageForChar("\r\n"), (HidUsage{40, false}));
    const std::pair<std::string, int> punctuation[] = {{"-_", 45}, {"=+", 46}, {"[{", 47}, {"]}", 48}, {"\\|", 49}, {";:", 51}, {"'\"", 52},
        {"`~", 53}, {",<", 54}, {".>", 55}, {"/?", 56}};
    for (const auto& [pair, usage] : punctuation) {
        EXPECT_EQ(HidUsageTable::hidUsageForChar(pair.substr(0, 1)), (HidUsage{usage, false})) << pair;
        EXPECT_EQ(HidUsageTable::hidUsageForChar(pair.substr(1, 1)), (HidUsage{usage, true})) << pair;
    }
    for (std::string none : {"\x01", "\x7f", "\xC3\xA9", "ab", ""})
        EXPECT_EQ(HidUsageTable::hidUsageForChar(none), std::nullopt) << none;
}

TEST(HidUsageTableTest, NamedKeysAreExactAndFallBackToOneCharacter)
{
    const std::pair<const char*, std::optional<HidUsage>> cases[] = {
        {"Enter", HidUsage{40, false}},
        {"Return", HidUsage{40, false}},
        {"Escape", HidUsage{41, false}},
        {"Backspace", HidUsage{42, false}},
        {"Delete", HidUsage{42, false}},
        {"Tab", HidUsage{43, false}},
        {"Space", HidUsage{44, false}},
        {" ", HidUsage{44, false}},
        {"ArrowRight", HidUsage{79, false}},
        {"ArrowLeft", HidUsage{80, false}},
        {"ArrowDown", HidUsage{81, false}},
        {"ArrowUp", HidUsage{82, false}},
        {"A", HidUsage{4, true}},
        {"?", HidUsage{56, true}},
        {"enter", std::nullopt},
        {"F5", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [name, usage] : cases)
        EXPECT_EQ(HidUsageTable::hidUsageForNamedKey(name), usage) << name;
}

TEST(HidUsageTableTest, ModifierListsPressShiftOnceAndSkipUnknownNames)
{
    struct Case {
        bool shift;
        std::vector<std::string> names;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {false, {"cmd", "shift"}, {227, 225}},
        {true, {"shift"}, {225}},
        {true, {"SHIFT", "Ctrl"}, {225, 224}},
        {false, {"control", "option", "alt", "command", "meta", "super", "hyper"}, {224, 226, 226, 227, 227, 227}},
        {false, {"cmd", "cmd"}, {227, 227}},
        {false, {}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HidUsageTable::modifierList(c.shift, c.names), c.expected);
}

TEST(HidUsageTableTest, TypedTextNeedsAUsageForEveryCharacter)
{
    auto hi = HidUsageTable::typedUsages("Hi!");
    ASSERT_TRUE(hi);
    EXPECT_EQ(*hi, (std::vector<HidUsage>{{11, true}, {12, false}, {30, true}}));
    auto lines = HidUsageTable::typedUsages("a\r\nb");
    ASSERT_TRUE(lines);
    EXPECT_EQ(lines->size(), 3u);
    EXPECT_FALSE(HidUsageTable::typedUsages("caf\xC3\xA9"));
    EXPECT_FALSE(HidUsageTable::typedUsages("bell\x07"));
    EXPECT_EQ(HidUsageTable::typedUsages(""), std::vector<HidUsage>{});
}

TEST(HidUsageTableTest, ButtonsByNameWithTheirPressStyles)
{
    struct Case {
        const char* name;
        std::int64_t durationMs;
        std::optional<ButtonPress> expected;
    };
    const Case cases[] = {
        {"home", 50, ButtonPress{1, ButtonPressStyle::single, 50}},
        {"HOME", 50, ButtonPress{1, ButtonPressStyle::single, 50}},
        {"app_switch", 50, ButtonPress{1, ButtonPressStyle::doublePress, 0}},
        {"app_switcher", 50, ButtonPress{1, ButtonPressStyle::doublePress, 0}},
        {"recents", 50, ButtonPress{1, ButtonPressStyle::doublePress, 0}},
        {"lock", 20, ButtonPress{2, ButtonPressStyle::single, 20}},
        {"power", 300, ButtonPress{2, ButtonPressStyle::single, 300}},
        {"side_button", 50, ButtonPress{401, ButtonPressStyle::single, 50}},
        {"volume_up", 50, ButtonPress{3, ButtonPressStyle::single, 50}},
        {"volume_down", 50, ButtonPress{4, ButtonPressStyle::single, 50}},
        {"siri", 50, ButtonPress{401, ButtonPressStyle::single, 1000}},
        {"siri", 2000, ButtonPress{401, ButtonPressStyle::single, 2000}},
        {"apple_pay", 50, ButtonPress{401, ButtonPressStyle::doublePress, 0}},
        {"camera", 50, std::nullopt},
        {"", 50, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HidUsageTable::buttonPress(c.name, c.durationMs), c.expected) << c.name;
}

} // namespace
} // namespace orvane::simhelper
