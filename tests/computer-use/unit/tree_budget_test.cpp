#include "core/snapshot/tree_budget.hpp"

#include "core/snapshot/element_query.hpp"
#include "core/protocol/provider_error.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

// A window of a menu bar with 20 menus, a group of 10 static texts, a button and the focused
// text area.
class TreeBudgetTest : public ::testing::Test {
protected:
    TreeBudgetTest()
    {
        std::vector<std::string> lines = {"0 standard window Notes", "\t1 menu bar"};
        add(0, {}, {});
        add(1, {}, {});
        std::int64_t index = 2;
        for (int menu = 0; menu < 20; ++menu, ++index) {
            lines.push_back("\t\t" + std::to_string(index) + " menu Menu number " + std::to_string(menu));
            add(index, {"AXPress"}, {});
        }
        lines.push_back("\t" + std::to_string(index) + " group");
        add(index++, {}, {});
        for (int text = 0; text < 10; ++text, ++index) {
            lines.push_back("\t\t" + std::to_string(index) + " text A sentence of the page, number " + std::to_string(text));
            add(index, {}, {});
        }
        lines.push_back("\t" + std::to_string(index) + " button Save");
        add(index++, {"AXPress"}, {});
        focused_ = index;
        lines.push_back("\t" + std::to_string(index) + " text area (settable) Dear diary");
        add(index, {}, {"settable"});
        snapshot_.focusedElementId = focused_;
        snapshot_.treeText = "App=org.example.notes (pid 7)\nWindow: \"Notes\", App: Notes.\n\n";
        for (const auto& line : lines)
            snapshot_.treeText += line + "\n";
        snapshot_.treeText += "\nThe focused UI element is " + std::to_string(focused_) + " text area (settable) Dear diary.";
        bodyLines_ = lines.size();
    }

    void add(std::int64_t index, std::vector<std::string> actions, std::vector<std::string> traits)
    {
        auto record = std::make_shared<ElementRecord>();
        record->index = index;
        record->actions = std::move(actions);
        record->traits = std::move(traits);
        snapshot_.elements[index] = record;
    }

    bool shows(const std::string& text, std::int64_t index) const { return ElementQueries::elementLines(text).contains(index); }

    Snapshot snapshot_;
    std::int64_t focused_ = 0;
    std::size_t bodyLines_ = 0;
};

// Every budget from the smallest up: the cut fits, nothing goes missing silently, and a line is
// shown only when everything worth more is: the focus first, then what can be acted on.
TEST_F(TreeBudgetTest, ACutKeepsTheFocusThenWhatCanBeActedOnAndCountsTheRest)
{
    const auto menusShown = [&](const std::string& text, bool all) {
        int shown = 0;
        for (std::int64_t menu = 2; menu < 22; ++menu)
            shown += shows(text, menu);
        return all ? shown == 20 : shown > 0;
    };
    bool sawTextsLeftOutWholly = false;
    for (std::size_t maxChars = TreeBudget::minimumChars; maxChars <= snapshot_.treeText.size() + 50; maxChars += 5) {
        SCOPED_TRACE(maxChars);
        const auto cut = TreeBudget::cut(snapshot_, snapshot_.treeText, maxChars);
        EXPECT_LE(cut.text.size(), maxChars) << cut.text;
        EXPECT_TRUE(cut.text.starts_with("App=org.example.notes (pid 7)\nWindow: \"Notes\", App: Notes.\n\n"));
        EXPECT_TRUE(cut.text.ends_with("\n\nThe focused UI element is 34 text area (settable) Dear diary."));
        std::size_t omitted = 0;
        for (const auto& run : cut.omitted)
            omitted += run.lines;
        EXPECT_EQ(cut.shownLines + omitted, bodyLines_);
        EXPECT_EQ(cut.text.find("left out") != std::string::npos, !cut.omitted.empty());
        // Each run's root shows every line of the run.
        for (const auto& run : cut.omitted) {
            ASSERT_TRUE(run.root && run.firstIndex && run.lastIndex);
            const auto rootLines = ElementQueries::elementLines(TreeBudget::subtreeText(snapshot_.treeText, *run.root).value_or(""));
            EXPECT_TRUE(rootLines.contains(*run.firstIndex) && rootLines.contains(*run.lastIndex))
                << *run.root << " for " << *run.firstIndex << "-" << *run.lastIndex;
        }
        if (shows(cut.text, focused_)) {
            // The focused area comes with its ancestor, the window.
            EXPECT_TRUE(shows(cut.text, 0));
        }
        if (menusShown(cut.text, false) || shows(cut.text, 33)) {
            EXPECT_TRUE(shows(cut.text, focused_)) << cut.text;
        }
        if (shows(cut.text, 23)) {
            EXPECT_TRUE(menusShown(cut.text, true) && shows(cut.text, 33)) << cut.text;
        }
        if (menusShown(cut.text, true) && !shows(cut.text, 23) && !shows(cut.text, 32)) {
            sawTextsLeftOutWholly = true;
            // The run of static texts is named by its indexes and the group that holds it.
            EXPECT_NE(cut.text.find("\n\t\t… 10 lines left out (23-32); treeRoot 22 shows them\n"), std::string::npos) << cut.text;
        }
    }
    EXPECT_TRUE(sawTextsLeftOutWholly);
    EXPECT_TRUE(TreeBudget::cut(snapshot_, snapshot_.treeText, snapshot_.treeText.size()).omitted.empty());
    // At the smallest budget the focus still shows.
    EXPECT_TRUE(shows(TreeBudget::cut(snapshot_, snapshot_.treeText, TreeBudget::minimumChars).text, focused_));
}

// Left-out lines that leave a subtree (the last menu, then a long text beside the menu bar) are
// two runs: the text is not in the menu bar's subtree, which the first run's root names.
TEST(TreeBudgetRunsTest, ARunEndsWhereItsLinesLeaveTheSubtreeItsRootShows)
{
    Snapshot snapshot;
    const auto add = [&](std::int64_t index, bool actionable) {
        auto record = std::make_shared<ElementRecord>();
        record->index = index;
        if (actionable)
            record->actions = {"AXPress"};
        snapshot.elements[index] = record;
    };
    for (std::int64_t index = 0; index <= 5; ++index)
        add(index, index == 2 || index == 3);
    snapshot.focusedElementId = 5;
    snapshot.treeText = "App=org.example.notes (pid 7)\nWindow: \"Notes\", App: Notes.\n\n0 standard window Notes\n\t1 menu bar\n\t\t2 menu "
        + std::string(120, 'a') + "\n\t\t3 menu " + std::string(120, 'b') + "\n\t4 text " + std::string(400, 'w')
        + "\n\t5 text area Dear diary\n\nThe focused UI element is 5 text area Dear diary.";
    const auto cut = TreeBudget::cut(snapshot, snapshot.treeText, 500);
    ASSERT_EQ(cut.omitted.size(), 2u) << cut.text;
    EXPECT_EQ(cut.omitted[0].firstIndex, 3);
    EXPECT_EQ(cut.omitted[0].root, 1);
    EXPECT_EQ(cut.omitted[1].firstIndex, 4);
    EXPECT_EQ(cut.omitted[1].root, 0);
    EXPECT_NE(cut.text.find("\t\t… 1 line left out (3); treeRoot 1 shows them\n\t… 1 line left out (4); treeRoot 0 shows them\n"),
        std::string::npos)
        << cut.text;
}

TEST_F(TreeBudgetTest, ASubtreeIsOneElementsLineAndTheLinesBelowIt)
{
    const auto subtree = TreeBudget::subtreeText(snapshot_.treeText, 22);
    ASSERT_TRUE(subtree);
    const auto lines = ElementQueries::elementLines(*subtree);
    EXPECT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines.begin()->first, 22);
    EXPECT_EQ(lines.rbegin()->first, 32);
    EXPECT_FALSE(TreeBudget::subtreeText(snapshot_.treeText, 99));
}

TEST_F(TreeBudgetTest, AnAnswerListsOnlyTheRecordsOfTheLinesShown)
{
    nlohmann::json answer = {{"snapshot", {{"treeText", snapshot_.treeText}}}, {"elements", nlohmann::json::array()}};
    for (const auto& [index, record] : snapshot_.elements)
        answer["elements"].push_back({{"index", index}});
    TreeBudget::applyToAnswer(answer, snapshot_, 22, std::nullopt);
    EXPECT_EQ(answer["elements"].size(), 11u);
    EXPECT_EQ(answer["snapshot"]["treeRoot"], 22);
    EXPECT_FALSE(answer["snapshot"].contains("treeBudget"));
    EXPECT_THROW(TreeBudget::applyToAnswer(answer, snapshot_, 99, std::nullopt), ProviderError);
}

} // namespace
} // namespace orvane
