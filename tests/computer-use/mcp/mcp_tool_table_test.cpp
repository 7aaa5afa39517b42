#include "mcp/json_schema_check.hpp"
#include "mcp/mcp_tool_table.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sstream>

namespace orvane::mcp {
namespace {

using nlohmann::json;

TEST(McpToolTableTest, NamesEveryProviderMethodOnce)
{
    // Every method of the provider's table except the handshake and the aliases the click tool
    // covers (rightClick, doubleClick: mouseButton and clickCount) and observe (get_app_state).
    const std::set<std::string> methods = {"desktopState", "listApps", "listWindows", "getAppState", "openApp", "launchApp",
        "bringToFront", "killApp", "click", "moveCursor", "performSecondaryAction", "setValue", "typeText", "pressKey", "hotkey",
        "pasteText", "scroll", "drag", "selectText", "raiseWindow", "restoreWindow", "captureWindowJpeg"};
    std::set<std::string> names;
    std::set<std::string> covered;
    for (const auto& tool : McpToolTable::tools()) {
        EXPECT_TRUE(names.insert(tool.name).second) << tool.name << " twice";
        covered.insert(tool.method);
        EXPECT_FALSE(tool.description.empty()) << tool.name;
        EXPECT_EQ(tool.inputSchema["type"], "object") << tool.name;
        EXPECT_EQ(tool.inputSchema["additionalProperties"], false) << tool.name;
        EXPECT_EQ(McpToolTable::find(tool.name), &tool);
    }
    EXPECT_EQ(covered, methods);
    EXPECT_EQ(McpToolTable::find("getAppState"), nullptr);
}

TEST(McpToolTableTest, EverySchemaAcceptsItsExampleAndNamesEachMissingRequiredKey)
{
    for (const auto& tool : McpToolTable::tools()) {
        EXPECT_EQ(JsonSchemaCheck::firstViolation(tool.inputSchema, tool.example), std::nullopt) << tool.name;
        for (const auto& key : tool.inputSchema.value("required", json::array())) {
            auto arguments = tool.example;
            arguments.erase(key.get<std::string>());
            EXPECT_EQ(JsonSchemaCheck::firstViolation(tool.inputSchema, arguments),
                "missing required argument '" + key.get<std::string>() + "'")
                << tool.name;
        }
        auto unknown = tool.example;
        unknown["element"] = 3;
        EXPECT_EQ(JsonSchemaCheck::firstViolation(tool.inputSchema, unknown), "unknown argument 'element'") << tool.name;
    }
}

struct ArgumentCase {
    std::string tool;
    json arguments;
    std::optional<std::string> violation;
};

// The provider's parameter readers as the schemas state them: a required string must not be
// empty (requiredString), set_value and select_text take empty text
// (requiredStringAllowingEmpty), counts and pages must be positive (positiveInteger,
// positiveNumber), the words of mouseButton, direction and place are exact, window ids fit 32
// bits and capture needs one above 0.
TEST(McpToolTableTest, SchemasFollowTheProviderParameterReaders)
{
    const std::vector<ArgumentCase> cases = {
        {"get_app_state", {{"app", ""}}, "argument 'app' must not be empty"},
        {"get_app_state", {{"app", 7}}, "argument 'app' must be a string"},
        {"get_app_state", {{"app", "calc"}, {"windowId", 4294967295.0}}, std::nullopt},
        {"get_app_state", {{"app", "calc"}, {"windowId", 4294967296.0}}, "argument 'windowId' must be at most 4294967295"},
        {"get_app_state", {{"app", "calc"}, {"windowIndex", -1}}, "argument 'windowIndex' must be at least 0"},
        {"get_app_state", {{"app", "calc"}, {"includeScreenshot", "yes"}}, "argument 'includeScreenshot' must be a boolean"},
        {"click", {{"app", "calc"}, {"clickCount", 0}}, "argument 'clickCount' must be at least 1"},
        {"click", {{"app", "calc"}, {"clickCount", 2.5}}, "argument 'clickCount' must be an integer"},
        {"click", {{"app", "calc"}, {"mouseButton", "Left"}}, "argument 'mouseButton' must be one of left, right, middle"},
        {"click", {{"app", "calc"}, {"delivery", "sideways"}}, "argument 'delivery' must be one of auto, background, foreground"},
        {"click", {{"app", "calc"}, {"x", 10.5}, {"y", -3}}, std::nullopt},
        {"click", {{"app", "calc"}, {"targetSource", "perception"}, {"targetBounds", {{"x", 1}, {"y", 2}, {"w", 0}, {"h", 3}}}},
            "argument 'targetBounds.w' must be greater than 0"},
        {"click", {{"app", "calc"}, {"targetBounds", {{"x", 1}, {"y", 2}, {"w", 3}}}}, "missing required argument 'targetBounds.h'"},
        {"scroll", {{"app", "calc"}, {"direction", "UP"}}, "argument 'direction' must be one of up, down, left, right"},
        {"scroll", {{"app", "calc"}, {"direction", "up"}, {"pages", 0}}, "argument 'pages' must be greater than 0"},
        {"scroll", {{"app", "calc"}, {"direction", "up"}, {"pages", 0.25}}, std::nullopt},
        {"type_text", {{"app", "calc"}, {"text", ""}}, "argument 'text' must not be empty"},
        {"paste_text", {{"app", "calc"}, {"text", ""}}, "argument 'text' must not be empty"},
        {"press_key", {{"app", "calc"}, {"key", ""}}, "argument 'key' must not be empty"},
        {"set_value", {{"app", "calc"}, {"elementIndex", 3}, {"value", ""}}, std::nullopt},
        {"select_text", {{"app", "calc"}, {"elementIndex", 3}, {"text", ""}, {"place", "end"}}, std::nullopt},
        {"select_text", {{"app", "calc"}, {"elementIndex", 3}, {"text", "a"}, {"place", "middle"}},
            "argument 'place' must be one of select, start, end"},
        {"perform_secondary_action", {{"app", "calc"}, {"elementIndex", 3}}, "missing required argument 'action'"},
        {"capture_window", {{"windowId", 0}}, "argument 'windowId' must be at least 1"},
        {"capture_window", {{"windowId", 5}, {"format", "gif"}}, "argument 'format' must be one of jpeg, png"},
        {"kill_app", {{"app", "calc"}, {"force", 1}}, "argument 'force' must be a boolean"},
        {"raise_window", {{"app", "calc"}, {"title", ""}}, "argument 'title' must not be empty"},
        {"list_apps", {{"app", "calc"}}, "unknown argument 'app'"},
        {"launch_app", {{"app", "mousepad"}, {"url", "https://example.org/"}, {"background", false}}, std::nullopt},
        {"drag", {{"app", "calc"}, {"fromElementIndex", 1}, {"toElementIndex", 2}, {"toAllowUncached", true}}, std::nullopt},
    };
    for (const auto& row : cases) {
        const auto* tool = McpToolTable::find(row.tool);
        ASSERT_NE(tool, nullptr) << row.tool;
        EXPECT_EQ(JsonSchemaCheck::firstViolation(tool->inputSchema, row.arguments), row.violation) << row.tool << " " << row.arguments;
    }
}

TEST(McpToolTableTest, AnnotationsMarkObservationsReadOnlyAndKillAppDestructive)
{
    std::set<std::string> readOnly;
    for (const auto& tool : McpToolTable::tools()) {
        const auto entry = McpToolTable::listEntry(tool);
        if (entry["annotations"]["readOnlyHint"] == true)
            readOnly.insert(tool.name);
        EXPECT_EQ(entry["name"], tool.name);
        EXPECT_EQ(entry.contains("outputSchema"), tool.outputSchema.has_value());
    }
    EXPECT_EQ(readOnly, (std::set<std::string>{"get_app_state", "list_apps", "list_windows", "desktop_state", "capture_window"}));
    EXPECT_EQ(McpToolTable::listEntry(*McpToolTable::find("kill_app"))["annotations"]["destructiveHint"], true);
    EXPECT_EQ(McpToolTable::listEntry(*McpToolTable::find("launch_app"))["annotations"]["openWorldHint"], true);
}

struct RequestCase {
    std::string tool;
    json arguments;
    std::string method;
    json params;
};

TEST(McpToolTableTest, ProviderRequestsLeaveScreenshotsOutUnlessAsked)
{
    const std::vector<RequestCase> cases = {
        {"get_app_state", {{"app", "calc"}}, "getAppState", {{"app", "calc"}, {"includeScreenshot", false}}},
        {"get_app_state", {{"app", "calc"}, {"includeScreenshot", true}}, "getAppState", {{"app", "calc"}, {"includeScreenshot", true}}},
        {"click", {{"app", "calc"}, {"elementIndex", 3}}, "click", {{"app", "calc"}, {"elementIndex", 3}, {"includeScreenshot", false}}},
        {"desktop_state", json::object(), "desktopState", {{"includeScreenshot", false}}},
        {"capture_window", {{"windowId", 9}}, "captureWindowJpeg", {{"windowId", 9}}},
        {"capture_window", {{"windowId", 9}, {"format", "png"}}, "captureWindowPng", {{"windowId", 9}}},
        {"list_apps", json::object(), "listApps", json::object()},
        {"kill_app", {{"app", "calc"}, {"force", true}}, "killApp", {{"app", "calc"}, {"force", true}}},
    };
    for (const auto& row : cases) {
        const auto request = McpToolTable::providerRequest(*McpToolTable::find(row.tool), row.arguments);
        EXPECT_EQ(request.method, row.method) << row.tool;
        EXPECT_EQ(request.params, row.params) << row.tool;
    }
}

// The README's tools section is the table's own text: a change of the table without
// `computer-use mcp --tools-markdown` pasted into the README fails here.
TEST(McpToolTableTest, ReadmeShowsTheToolTable)
{
    std::ifstream file(ORVANE_README_PATH);
    ASSERT_TRUE(file) << ORVANE_README_PATH;
    std::stringstream text;
    text << file.rdbuf();
    const std::string readme = text.str();
    const std::string begin = "<!-- tools: computer-use mcp --tools-markdown -->\n";
    const std::string end = "<!-- end of tools -->";
    const auto start = readme.find(begin);
    const auto stop = readme.find(end);
    ASSERT_NE(start, std::string::npos) << "the README has no tools section";
    ASSERT_NE(stop, std::string::npos);
    EXPECT_EQ(readme.substr(start + begin.size(), stop - start - begin.size()), McpToolTable::markdown());
}

} // namespace
} // namespace orvane::mcp
