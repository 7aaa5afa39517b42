// Text ranges between AT-SPI character offsets and the UTF-16 units of "AXSelectedTextRange":
// characters outside the BMP count two units, ranges never split one, and out-of-range input
// clamps instead of reading past the text.

#include "core/actions/accessibility_text_range.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

using AccessibilityTextRange::CharacterRange;

// "a😀b€c": the emoji is one character and two UTF-16 units; the euro sign one of each.
const std::string mixed = "a\xF0\x9F\x98\x80"
                          "b\xE2\x82\xAC"
                          "c";

TEST(AccessibilityTextRangeTest, CharacterRangesBecomeUtf16Ranges)
{
    struct Case {
        std::string text;
        CharacterRange characters;
        AccessibilityRange expected;
    };
    const Case cases[] = {
        {"hello", {1, 3}, {1, 2}},
        {"hello", {5, 5}, {5, 0}},
        {mixed, {0, 2}, {0, 3}},
        {mixed, {2, 2}, {3, 0}},
        {mixed, {1, 5}, {1, 5}},
        {mixed, {2, 0}, {0, 3}},  // a backwards selection
        {mixed, {3, 99}, {4, 2}}, // past the end clamps
        {mixed, {-4, 1}, {0, 1}},
        {"", {0, 0}, {0, 0}},
    };
    for (const auto& test : cases)
        EXPECT_EQ(AccessibilityTextRange::utf16Range(test.text, test.characters), test.expected)
            << test.characters.start << ".." << test.characters.end;
}

TEST(AccessibilityTextRangeTest, Utf16RangesBecomeCharacterRanges)
{
    struct Case {
        std::string text;
        AccessibilityRange range;
        std::optional<CharacterRange> expected;
    };
    const Case cases[] = {
        {"hello", {1, 2}, CharacterRange{1, 3}},
        {"hello", {5, 0}, CharacterRange{5, 5}},
        {mixed, {0, 3}, CharacterRange{0, 2}},
        {mixed, {3, 0}, CharacterRange{2, 2}},
        {mixed, {1, 5}, CharacterRange{1, 5}},
        {mixed, {2, 0}, CharacterRange{1, 1}}, // inside the pair: its start
        {mixed, {1, 1}, CharacterRange{1, 1}}, // half a pair selects nothing of it
        {mixed, {4, 100}, CharacterRange{3, 5}},
        {mixed, {4, INT64_MAX}, CharacterRange{3, 5}},
        {mixed, {50, 2}, CharacterRange{5, 5}},
        {mixed, {-1, 2}, std::nullopt},
        {mixed, {0, -1}, std::nullopt},
    };
    for (const auto& test : cases)
        EXPECT_EQ(AccessibilityTextRange::characterRange(test.text, test.range), test.expected)
            << test.range.location << "+" << test.range.length;
}

TEST(AccessibilityTextRangeTest, RangesRoundTripOnCharacterBoundaries)
{
    for (std::int64_t start = 0; start <= 5; ++start) {
        for (std::int64_t end = start; end <= 5; ++end) {
            const auto units = AccessibilityTextRange::utf16Range(mixed, {start, end});
            EXPECT_EQ(AccessibilityTextRange::characterRange(mixed, units), (CharacterRange{start, end}));
        }
    }
    EXPECT_EQ(AccessibilityTextRange::utf16Length(mixed), 6);
}

} // namespace
} // namespace orvane
