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
    for (const auto* name : {"get_app_state", "click", "list_apps", "desktop_state", "capture_window"}) {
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

} // namespace
} // namespace orvane::mcp
