#include "core/snapshot/element_query.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

// Only lines that start, after their indentation, with an index and a space show an element:
// not the App and Window lines, not the sentence about the focus that quotes one.
TEST(ElementQueryTest, ElementLinesAreFoundByTheirLeadingIndex)
{
    const std::string tree = "App=com.example.notes (pid 412)\n"
                             "Window: \"12 Groceries\", App: Notes.\n"
                             "\n"
                             "0 standard window 12 Groceries\n"
                             "\t1 button (disabled) Share\n"
                             "\t\t23 text area, Value: 4 eggs\n"
                             "\t7x not an element\n"
                             "\t8\n"
                             "24 text \"Total 4\" {perception}\n"
                             "\n"
                             "The focused UI element is 23 text area, Value: 4 eggs.";
    const std::map<std::int64_t, std::string> expected = {
        {0, "0 standard window 12 Groceries"},
        {1, "1 button (disabled) Share"},
        {23, "23 text area, Value: 4 eggs"},
        {24, "24 text \"Total 4\" {perception}"},
    };
    EXPECT_EQ(ElementQueries::elementLines(tree), expected);
}

TEST(ElementQueryTest, EveryGivenPartMustMatchIgnoringCase)
{
    ElementRecord record;
    record.role = "text field";
    record.name = "Straße";
    record.value = "Hauptstraße 1";
    const std::string line = "3 text field Straße, Value: Hauptstraße 1 (settable)";
    // Empty parts are not given.
    const auto query = [](std::string role, std::string name, std::string value, std::string text, bool exact = false) {
        const auto given = [](std::string part) { return part.empty() ? std::nullopt : std::optional(std::move(part)); };
        ElementQuery made;
        made.role = given(std::move(role));
        made.name = given(std::move(name));
        made.value = given(std::move(value));
        made.text = given(std::move(text));
        made.exact = exact;
        return made;
    };
    struct Case {
        ElementQuery query;
        bool matches;
    };
    const Case cases[] = {
        {query("TEXT", "", "", ""), true},
        {query("text field", "", "", "", true), true},
        {query("text", "", "", "", true), false},
        {query("", "STRASSE", "", ""), false},
        {query("", "straße", "", ""), true},
        {query("", "", "haupt", "settable"), true},
        {query("", "", "haupt", "disabled"), false},
        {query("", "", "", "3 text"), false}, // the index is not part of the text
        {query("field", "weg", "", ""), false},
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(testCase.query.matches(record, line), testCase.matches)
            << testCase.query.role.value_or("") << "|" << testCase.query.name.value_or("");
    record.value.reset();
    EXPECT_FALSE(query("", "", "1", "").matches(record, line));
}
} // namespace
} // namespace orvane
