#include "core/actions/focused_text_readback.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

using FocusedTextReadback::TextState;

TEST(FocusedTextReadbackTest, TypedTextShowsOnlyWhenItArrivedWholeWhereItWasTyped)
{
    const auto caret = [](std::int64_t at) { return std::optional(AccessibilityRange{at, 0}); };
    const struct {
        const char* name;
        TextState before;
        TextState after;
        const char* text;
        bool shows;
    } cases[] = {
        {"appended at the caret", {"Hello", caret(5)}, {"Hello+3=", caret(8)}, "+3=", true},
        {"inserted inside", {"Hello", caret(2)}, {"He+3=llo", caret(5)}, "+3=", true},
        {"replaces the selection", {"The quick fox", AccessibilityRange{4, 5}}, {"The slow fox", caret(8)}, "slow", true},
        {"completed after the caret", {"", caret(0)}, {"file:///tmp/a.html", AccessibilityRange{8, 10}}, "file:///", true},
        {"caret moved first, inserted whole", {"Hello", caret(5)}, {"+3=Hello", caret(3)}, "+3=", true},
        {"no selection known, grew by the text", {"Hello", std::nullopt}, {"Hel+3=lo", std::nullopt}, "+3=", true},
        {"nothing known before, ends at the caret", {}, {"x+3=", caret(4)}, "+3=", true},
        {"surrogate pair counted in UTF-16 units", {"\xf0\x9f\x98\x80", caret(2)}, {"\xf0\x9f\x98\x80!", caret(3)}, "!", true},
        {"a character lost", {"Hello", caret(5)}, {"Hello3=", caret(7)}, "+3=", false},
        {"one of two equal characters lost", {"a", caret(1)}, {"aa", caret(2)}, "aa", false},
        {"half of the keys so far", {"", caret(0)}, {"file:", caret(5)}, "file:///tmp", false},
        {"unchanged although the text is at the caret", {"Hello+3=", caret(8)}, {"Hello+3=", caret(8)}, "+3=", false},
        {"shown as a result", {"1", caret(1)}, {"4", caret(1)}, "+3=", false},
        {"not grown by exactly the text", {"Hello", std::nullopt}, {"Hello+3=!", std::nullopt}, "+3=", false},
        {"nothing readable after", {"Hello", caret(5)}, {}, "x", false},
        {"nothing known before, no caret after", {}, {"x+3=", std::nullopt}, "+3=", false},
        {"nothing known before, not at the caret", {}, {"+3=x", caret(4)}, "+3=", false},
    };
    for (const auto& test : cases)
        EXPECT_EQ(FocusedTextReadback::showsInsertedText(test.before, test.after, test.text), test.shows) << test.name;
}

} // namespace
} // namespace orvane
