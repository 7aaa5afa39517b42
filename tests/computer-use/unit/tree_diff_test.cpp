#include "core/snapshot/tree_diff.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

std::string tree(const std::vector<std::string>& lines)
{
    std::string text = "App=com.example.notes (pid 412)\nWindow: \"Groceries\", App: Notes.\n\n";
    for (const auto& line : lines)
        text += line + "\n";
    return text + "\nNo UI element is currently focused.";
}

TEST(TreeDiffTest, ShowsTheLinesThatChangedAndTheIndexesThatMoved)
{
    const auto before = tree({"0 standard window Groceries", "\t1 button Share", "\t2 text area, Value: milk", "\t3 button Done"});
    struct Case {
        const char* name;
        std::string after;
        std::string text;
        std::vector<TreeDiff::Renumbering> renumbered;
    };
    const Case cases[] = {
        {"unchanged", before, "", {}},
        {"a value changed", tree({"0 standard window Groceries", "\t1 button Share", "\t2 text area, Value: milk, eggs", "\t3 button Done"}),
            "- \t2 text area, Value: milk\n+ \t2 text area, Value: milk, eggs", {}},
        {"a dialog opened before the rest",
            tree({"0 standard window Groceries", "\t1 dialog Save", "\t\t2 button OK", "\t3 button Share", "\t4 text area, Value: milk",
                "\t5 button Done"}),
            "+ \t1 dialog Save\n+ \t\t2 button OK\n= 1-3 are now 3-5", {{1, 3, 3}}},
        {"a line went away", tree({"0 standard window Groceries", "\t1 text area, Value: milk", "\t2 button Done"}),
            "- \t1 button Share\n= 2-3 are now 1-2", {{2, 1, 2}}},
        // Indentation is part of the line: moved into a group, it is another line.
        {"a line moved deeper",
            tree({"0 standard window Groceries", "\t1 group", "\t\t2 button Share", "\t3 text area, Value: milk", "\t4 button Done"}),
            "- \t1 button Share\n+ \t1 group\n+ \t\t2 button Share\n= 2-3 are now 3-4", {{2, 3, 2}}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const auto difference = TreeDiff::between(before, testCase.after);
        EXPECT_EQ(difference.text(), testCase.text);
        EXPECT_EQ(difference.renumbered, testCase.renumbered);
    }
}

TEST(TreeDiffTest, AnAnswerKeepsItsTreeWhenTheDifferenceIsNotSmaller)
{
    Snapshot base;
    base.id = "A";
    base.treeText = tree({"0 standard window Groceries", "\t1 button Share", "\t2 text area, Value: milk, eggs, butter, flour, sugar, salt"});
    Snapshot current;
    current.id = "B";
    // Another window altogether: every line of both shows in the difference.
    current.treeText = tree({"0 standard window Receipts", "\t1 button Print"});
    const nlohmann::json records = {{{"index", 0}}, {{"index", 1}}, {{"index", 2}}, {{"index", 3}}};
    nlohmann::json answer = {{"snapshot", {{"treeText", current.treeText}}}, {"elements", records}};
    TreeDiff::applyToAnswer(answer, current, &base, "");
    EXPECT_EQ(answer["snapshot"]["treeText"], current.treeText);
    EXPECT_EQ(answer["snapshot"]["treeDiff"],
        (nlohmann::json{{"since", "A"}, {"full", true}, {"reason", "the difference is not smaller than the tree"}}));
    EXPECT_EQ(answer["elements"], records);

    current.treeText = tree({"0 standard window Groceries", "\t1 button Share",
        "\t2 text area, Value: milk, eggs, butter, flour, sugar, salt", "\t3 button Print"});
    answer = {{"snapshot", {{"treeText", current.treeText}}}, {"elements", records}};
    TreeDiff::applyToAnswer(answer, current, &base, "");
    EXPECT_FALSE(answer["snapshot"].contains("treeText"));
    EXPECT_EQ(answer["snapshot"]["treeDiff"]["text"], "+ \t3 button Print");
    EXPECT_EQ(answer["snapshot"]["treeDiff"]["added"], 1);
    EXPECT_EQ(answer["snapshot"]["treeDiff"]["removed"], 0);
    // The records of the lines added; the client has the others.
    EXPECT_EQ(answer["elements"], (nlohmann::json{{{"index", 3}}}));

    answer = {{"snapshot", {{"treeText", current.treeText}}}, {"elements", records}};
    TreeDiff::applyToAnswer(answer, current, nullptr, "no earlier observation of this window; the whole tree follows");
    EXPECT_EQ(answer["snapshot"]["treeText"], current.treeText);
    EXPECT_EQ(answer["snapshot"]["treeDiff"]["reason"], "no earlier observation of this window; the whole tree follows");
    EXPECT_EQ(answer["elements"], records);
}

} // namespace
} // namespace orvane
