// Where a click into a text leaves its caret: before the character clicked or after it, never a
// selection, and nowhere else.

#include "core/actions/text_click_evidence.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

TEST(TextClickEvidenceTest, ACaretBesideTheCharacterClickedIsWhereTheClickPutsIt)
{
    struct Case {
        const char* name;
        AccessibilityRange caret;
        AccessibilityRange atPoint;
        bool placed;
    };
    const Case cases[] = {
        {"before the character", {5, 0}, {5, 1}, true},
        {"after the character (its right half)", {6, 0}, {5, 1}, true},
        {"after a character of two UTF-16 units", {7, 0}, {5, 2}, true},
        {"inside a character of two UTF-16 units", {6, 0}, {5, 2}, false},
        {"one character before", {4, 0}, {5, 1}, false},
        {"two characters after", {7, 0}, {5, 1}, false},
        {"a selection starting at the character", {5, 1}, {5, 1}, false},
        {"at the end of the text, past its last character", {9, 0}, {9, 0}, true},
        {"at the start of an empty text", {0, 0}, {0, 0}, true},
    };
    for (const auto& test : cases)
        EXPECT_EQ(TextClickEvidence::placesCaret(test.caret, test.atPoint), test.placed) << test.name;
}
} // namespace
} // namespace orvane
