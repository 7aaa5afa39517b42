#include "mcp/mcp_tool_results.hpp"

#include <gtest/gtest.h>

namespace orvane::mcp {
namespace {

using nlohmann::json;

// Provider answers are read without trusting their shape: an answer of the wrong shape is still
// a tool result, an error one unless the provider said "ok".
TEST(McpToolResultsTest, AnswersOfAnyShapeBecomeToolResults)
{
    struct Case {
        json envelope;
        bool isError;
        std::string text;
    };
    const std::vector<Case> cases = {
        {5, true, "provider_error: "},
        {json::array({1}), true, "provider_error: "},
        {{{"ok", false}, {"error", "broken"}}, true, "provider_error: "},
        {{{"ok", false}, {"error", {{"code", 7}, {"message", "m"}}}}, true, "provider_error: m"},
        {{{"ok", "yes"}, {"result", json::object()}}, true, "provider_error: "},
        {{{"ok", true}, {"result", 5}}, false, "? "},
        {{{"ok", true}, {"result", {{"snapshot", "x"}, {"screenshot", {{"data", 3}}}, {"action", 1}}}}, false, "? "},
    };
    for (const auto* name : {"get_app_state", "click", "list_apps", "desktop_state", "capture_window", "find_elements", "wait_for",
             "batch_actions", "zoom_window"}) {
        const auto& tool = *McpToolTable::find(name);
        for (const auto& row : cases) {
            const auto result = McpToolResults::fromProviderAnswer(tool, tool.method, row.envelope);
            if (row.isError) {
                EXPECT_EQ(result["isError"], true) << name << " " << row.envelope;
                EXPECT_EQ(result["content"][0]["text"], row.text) << name << " " << row.envelope;
            } else {
                EXPECT_TRUE(result["content"].is_array()) << name << " " << row.envelope;
            }
        }
    }
}


json answered(const json& result)
{
    return {{"ok", true}, {"result", result}};
}

json snapshotOf(const json& extra)
{
    json snapshot = {{"id", "s00000007"}, {"app", {{"name", "Mousepad"}, {"pid", 42}}}, {"window", {{"id", 9}, {"title", "Notes"}}},
        {"elementCount", 3}};
    snapshot.update(extra);
    return snapshot;
}

std::string firstText(const json& result)
{
    return result["content"][0]["text"].get<std::string>();
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// A difference stands in for the tree: the text shows its lines (not an empty tree), says what
// they are a difference from, and the structured copy keeps the counts but not the text twice.
TEST(McpToolResultsTest, ADiffAnswerShowsTheChangedLines)
{
    const json diff = {{"since", "s00000006"}, {"full", false}, {"text", "- 3 button Save\n+ 3 button Saved\n"}, {"added", 1},
        {"removed", 1}, {"unchanged", 12}, {"renumbered", json::array()}};
    for (const auto* name : {"get_app_state", "click", "batch_actions"}) {
        const auto& tool = *McpToolTable::find(name);
        const auto result = McpToolResults::fromProviderAnswer(tool, tool.method,
            answered({{"snapshot", snapshotOf({{"treeDiff", diff}})}, {"elements", json::array()},
                {"action", {{"deliveryPath", "accessibility"}, {"effect", "confirmed"}}}, {"steps", json::array()}, {"completed", 0},
                {"stoppedAt", nullptr}}));
        const auto text = firstText(result);
        EXPECT_TRUE(contains(text, "Changes since snapshot s00000006 (1 lines added, 1 removed")) << name << "\n" << text;
        EXPECT_TRUE(contains(text, "\n- 3 button Save\n+ 3 button Saved\n")) << name << "\n" << text;
        const auto& structured = result["structuredContent"]["snapshot"]["treeDiff"];
        EXPECT_FALSE(structured.contains("text")) << name;
        EXPECT_EQ(structured["added"], 1) << name;
        EXPECT_EQ(result["isError"], false) << name;
    }
}

TEST(McpToolResultsTest, TheTreeSectionSaysWhichTreeItShows)
{
    struct Case {
        const char* name;
        json snapshot;
        std::vector<std::string> shown;
        std::vector<std::string> absent;
    };
    const std::vector<Case> cases = {
        {"an unchanged window",
            snapshotOf({{"treeDiff", {{"since", "s00000006"}, {"full", false}, {"text", ""}, {"added", 0}, {"removed", 0}}}}),
            {"No change since snapshot s00000006.\n"}, {"Changes since"}},
        {"a diff larger than the tree",
            snapshotOf({{"treeText", "1 window Notes\n  2 text\n"},
                {"treeDiff", {{"since", "s00000006"}, {"full", true}, {"reason", "the difference is not smaller than the tree"}}}}),
            {"No difference shown: the difference is not smaller than the tree.\n1 window Notes\n  2 text\n"}, {}},
        {"a cut tree",
            snapshotOf({{"treeText", "1 window Notes\n… 10 lines left out (2-11); treeRoot 1 shows them\n"},
                {"treeBudget", {{"maxChars", 500}, {"full", false}, {"omittedLines", 10}, {"omitted", json::array()}}}}),
            {"The tree is cut to 500 characters: 10 lines are left out", "… 10 lines left out (2-11); treeRoot 1 shows them"}, {}},
        {"a tree that fits its budget",
            snapshotOf({{"treeText", "1 window Notes\n"}, {"treeBudget", {{"maxChars", 500}, {"full", true}, {"omittedLines", 0}}}}),
            {"1 window Notes\n"}, {"cut to"}},
    };
    const auto& tool = *McpToolTable::find("get_app_state");
    for (const auto& row : cases) {
        const auto result
            = McpToolResults::fromProviderAnswer(tool, tool.method, answered({{"snapshot", row.snapshot}, {"elements", json::array()}}));
        const auto text = firstText(result);
        for (const auto& part : row.shown)
            EXPECT_TRUE(contains(text, part)) << row.name << "\n" << text;
        for (const auto& part : row.absent)
            EXPECT_FALSE(contains(text, part)) << row.name << "\n" << text;
        EXPECT_FALSE(result["structuredContent"]["snapshot"].contains("treeText")) << row.name;
        if (row.snapshot.contains("treeBudget")) {
            EXPECT_EQ(result["structuredContent"]["snapshot"]["treeBudget"], row.snapshot["treeBudget"]) << row.name;
        }
    }
}

TEST(McpToolResultsTest, FindListsTheMatchesLines)
{
    const auto& tool = *McpToolTable::find("find_elements");
    const json matches = json::array({{{"index", 4}, {"role", "button"}, {"line", "4 button Save"}},
        {{"index", 6}, {"role", "button"}, {"line", "6 button Save As"}}});
    const auto some = McpToolResults::fromProviderAnswer(tool, tool.method,
        answered({{"snapshot", snapshotOf(json::object())}, {"fresh", true}, {"matches", matches}, {"matchCount", 5}, {"truncated", true}}));
    const auto text = firstText(some);
    EXPECT_TRUE(contains(text, "5 matching, the first 2 shown (raise limit for more):\n4 button Save\n6 button Save As\n")) << text;
    EXPECT_EQ(some["structuredContent"]["matches"], matches);
    EXPECT_EQ(some["isError"], false);

    const auto none = McpToolResults::fromProviderAnswer(tool, tool.method,
        answered({{"snapshot", snapshotOf(json::object())}, {"fresh", true}, {"matches", json::array()}, {"matchCount", 0},
            {"truncated", false}}));
    EXPECT_TRUE(contains(firstText(none), "No element matches.")) << firstText(none);
    EXPECT_EQ(none["isError"], false);
}

TEST(McpToolResultsTest, WaitAndBatchLeadWithWhatHappened)
{
    const auto& wait = *McpToolTable::find("wait_for");
    const json summary = {{"condition", "appears"}, {"held", true}, {"elapsedMs", 120}, {"observations", 3}, {"matchCount", 1},
        {"matches", json::array({{{"index", 8}, {"role", "dialog"}, {"line", "8 dialog Save As"}}})}};
    const auto waited = McpToolResults::fromProviderAnswer(wait, wait.method,
        answered({{"snapshot", snapshotOf({{"treeText", "1 window Notes\n"}})}, {"elements", json::array()}, {"waitFor", summary}}));
    EXPECT_EQ(firstText(waited).rfind("Condition appears held after 120 ms (3 observations); 1 matching:\n  8 dialog Save As\n", 0), 0u)
        << firstText(waited);
    EXPECT_EQ(waited["structuredContent"]["waitFor"], summary);

    const auto& batch = *McpToolTable::find("batch_actions");
    const json steps = json::array({{{"index", 0}, {"method", "typeText"}, {"ok", true},
                                        {"action", {{"deliveryPath", "accessibility"}, {"effect", "confirmed"}}}},
        {{"index", 1}, {"method", "click"}, {"ok", false}, {"error", {{"code", "element_not_found"}, {"message", "no element 99"}}}}});
    const auto stopped = McpToolResults::fromProviderAnswer(batch, batch.method,
        answered({{"snapshot", snapshotOf({{"treeText", "1 window Notes\n"}})}, {"elements", json::array()}, {"steps", steps},
            {"completed", 1}, {"stoppedAt", 1}}));
    const auto text = firstText(stopped);
    EXPECT_TRUE(contains(text, "Step 0 typeText: Action accessibility, effect confirmed.\n")) << text;
    EXPECT_TRUE(contains(text, "Step 1 click: failed, element_not_found: no element 99\n")) << text;
    EXPECT_TRUE(contains(text, "Stopped at step 1 after 1 completed steps")) << text;
    EXPECT_TRUE(contains(text, "1 window Notes\n")) << text;
    EXPECT_EQ(stopped["structuredContent"]["stoppedAt"], 1);
    EXPECT_EQ(stopped["isError"], false);
}

TEST(McpToolResultsTest, ZoomIsAnImageWithItsSize)
{
    const auto& tool = *McpToolTable::find("zoom_window");
    const auto result = McpToolResults::fromProviderAnswer(tool, tool.method,
        answered({{"data", "iVBORw0KGgo="}, {"format", "png"}, {"width", 360}, {"height", 90}, {"scale", 3}, {"windowId", 9},
            {"region", {{"x", 10}, {"y", 40}, {"w", 120}, {"h", 30}}}}));
    ASSERT_EQ(result["content"].size(), 2u);
    EXPECT_EQ(result["content"][0], (json{{"type", "image"}, {"data", "iVBORw0KGgo="}, {"mimeType", "image/png"}}));
    EXPECT_TRUE(contains(result["content"][1]["text"].get<std::string>(), "360 x 90 pixels"));
    EXPECT_FALSE(result["structuredContent"].contains("data"));
    EXPECT_EQ(result["structuredContent"]["width"], 360);
}

} // namespace
} // namespace orvane::mcp
