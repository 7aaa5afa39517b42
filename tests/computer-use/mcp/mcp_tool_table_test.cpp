#include "mcp/json_schema_check.hpp"
#include "mcp/mcp_tool_table.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sstream>

namespace orvane::mcp {
namespace {

using nlohmann::json;

struct RequestCase {
    std::string tool;
    json arguments;
    std::string method;
    json params;
};

TEST(McpToolTableTest, NamesEveryProviderMethodOnce)
{
    // Every method of the provider's table except the handshake and the aliases the click tool
    // covers (rightClick, doubleClick: mouseButton and clickCount) and observe (get_app_state).
    const std::set<std::string> methods = {"desktopState", "listApps", "listWindows", "getAppState", "openApp", "launchApp", "bringToFront",
        "killApp", "click", "moveCursor", "performSecondaryAction", "setValue", "typeText", "pressKey", "hotkey", "pasteText", "scroll",
        "drag", "selectText", "raiseWindow", "restoreWindow", "captureWindowJpeg", "find", "waitFor", "batch", "zoom"};
    std::set<std::string> names;
    std::set<std::string> covered;
    for (const auto& tool : McpToolTable::tools()) {
        EXPECT_TRUE(names.insert(tool.name).second) << tool.name << " twice";
        if (tool.target == ToolTarget::Provider)
            covered.insert(tool.method);
        EXPECT_FALSE(tool.description.empty()) << tool.name;
        EXPECT_EQ(tool.inputSchema["type"], "object") << tool.name;
        EXPECT_EQ(tool.inputSchema["additionalProperties"], false) << tool.name;
        EXPECT_EQ(McpToolTable::find(tool.name), &tool);
    }
    EXPECT_EQ(covered, methods);
    EXPECT_EQ(McpToolTable::find("getAppState"), nullptr);
}

// The device tools and the helper commands they send.
TEST(McpToolTableTest, DeviceToolsSendTheHelperCommands)
{
    const std::vector<RequestCase> cases = {
        {"device_attach", {{"udid", ":99"}}, "attach", {{"udid", ":99"}}},
        {"device_screenshot", {{"quality", 0.5}, {"max_dim", 640}}, "capture_still", {{"quality", 0.5}, {"max_dim", 640}}},
        {"device_tap", {{"x", 0.25}, {"y", 0.75}}, "touch", {{"x", 0.25}, {"y", 0.75}, {"phase", "tap"}}},
        {"device_swipe", {{"x", 0.5}, {"y", 0.9}, {"toX", 0.5}, {"toY", 0.1}}, "touch",
            {{"x", 0.5}, {"y", 0.9}, {"toX", 0.5}, {"toY", 0.1}, {"phase", "swipe"}}},
        {"device_type", {{"key", "Enter"}, {"modifiers", {"shift"}}}, "key", {{"key", "Enter"}, {"modifiers", {"shift"}}}},
        {"device_button", {{"button", "home"}, {"duration_ms", 100}}, "button", {{"button", "home"}, {"duration_ms", 100}}},
        {"device_accessibility_tree", json::object(), "ax_tree", json::object()},
    };
    std::set<std::string> deviceTools;
    for (const auto& tool : McpToolTable::tools()) {
        if (tool.target == ToolTarget::DeviceHelper)
            deviceTools.insert(tool.name);
    }
    EXPECT_EQ(deviceTools.size(), cases.size());
    for (const auto& row : cases) {
        const auto* tool = McpToolTable::find(row.tool);
        ASSERT_NE(tool, nullptr) << row.tool;
        EXPECT_EQ(tool->target, ToolTarget::DeviceHelper) << row.tool;
        const auto request = McpToolTable::providerRequest(*tool, row.arguments);
        EXPECT_EQ(request.target, ToolTarget::DeviceHelper) << row.tool;
        EXPECT_EQ(request.method, row.method) << row.tool;
        EXPECT_EQ(request.params, row.params) << row.tool;
    }
    EXPECT_EQ(McpToolTable::providerRequest(*McpToolTable::find("click"), {{"app", "calc"}}).target, ToolTarget::Provider);
}

TEST(McpToolTableTest, EverySchemaAcceptsItsExampleAndNamesEachMissingRequiredKey)
{
    for (const auto& tool : McpToolTable::tools()) {
        EXPECT_EQ(JsonSchemaCheck::firstViolation(tool.inputSchema, tool.example), std::nullopt) << tool.name;
        for (const auto& key : tool.inputSchema.value("required", json::array())) {
            auto arguments = tool.example;
            arguments.erase(key.get<std::string>());
            EXPECT_EQ(JsonSchemaCheck::firstViolation(tool.inputSchema, arguments), "missing required argument '" + key.get<std::string>() + "'")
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
        // TreeBudget::requestOf: maxTreeChars 500 to 10,000,000 and a whole treeRoot from 0; treeDiff is a flag.
        {"get_app_state", {{"app", "calc"}, {"maxTreeChars", 499}}, "argument 'maxTreeChars' must be at least 500"},
        {"get_app_state", {{"app", "calc"}, {"maxTreeChars", 10000001}}, "argument 'maxTreeChars' must be at most 10000000"},
        {"get_app_state", {{"app", "calc"}, {"maxTreeChars", 600.5}}, "argument 'maxTreeChars' must be an integer"},
        {"get_app_state", {{"app", "calc"}, {"treeRoot", -1}}, "argument 'treeRoot' must be at least 0"},
        {"get_app_state",
            {{"app", "calc"}, {"treeDiff", true}, {"treeDiffSince", "s00000002"}, {"maxTreeChars", 500}, {"treeRoot", 4},
                {"markElements", true}},
            std::nullopt},
        {"get_app_state", {{"app", "calc"}, {"treeDiff", "yes"}}, "argument 'treeDiff' must be a boolean"},
        {"click", {{"app", "calc"}, {"treeDiff", true}, {"maxTreeChars", 10000000}}, std::nullopt},
        {"drag", {{"app", "calc"}, {"maxTreeChars", 100}}, "argument 'maxTreeChars' must be at least 500"},
        {"type_text", {{"app", "calc"}, {"text", "a"}, {"treeRoot", 3}}, "unknown argument 'treeRoot'"},
        // ElementQuery::fromParams and ElementSearch::matchLimit: match is substring or exact, limit 1 to 200.
        {"find_elements", {{"app", "calc"}, {"role", "button"}, {"match", "exact"}, {"limit", 200}, {"from", "latest"}}, std::nullopt},
        {"find_elements", {{"app", "calc"}, {"name", "7"}, {"match", "regex"}}, "argument 'match' must be one of substring, exact"},
        {"find_elements", {{"app", "calc"}, {"name", "7"}, {"limit", 0}}, "argument 'limit' must be at least 1"},
        {"find_elements", {{"app", "calc"}, {"name", "7"}, {"limit", 201}}, "argument 'limit' must be at most 200"},
        {"find_elements", {{"app", "calc"}, {"name", "7"}, {"from", "cache"}}, "argument 'from' must be one of fresh, latest"},
        {"find_elements", {{"app", "calc"}, {"role", 3}}, "argument 'role' must be a string"},
        // WaitCondition::fromParams: the six conditions, timeoutMs 0 to 30000, stableMs 1 to 10000.
        {"wait_for", {{"app", "calc"}, {"condition", "stable"}, {"stableMs", 1}, {"timeoutMs", 0}}, std::nullopt},
        {"wait_for", {{"app", "calc"}, {"condition", "stable"}, {"timeoutMs", 30000}, {"stableMs", 10000}}, std::nullopt},
        {"wait_for", {{"app", "calc"}, {"condition", "stable"}, {"timeoutMs", 30001}}, "argument 'timeoutMs' must be at most 30000"},
        {"wait_for", {{"app", "calc"}, {"condition", "stable"}, {"timeoutMs", -1}}, "argument 'timeoutMs' must be at least 0"},
        {"wait_for", {{"app", "calc"}, {"condition", "stable"}, {"stableMs", 0}}, "argument 'stableMs' must be at least 1"},
        {"wait_for", {{"app", "calc"}, {"condition", "stable"}, {"stableMs", 10001}}, "argument 'stableMs' must be at most 10000"},
        {"wait_for", {{"app", "calc"}, {"condition", "shows"}},
            "argument 'condition' must be one of appears, disappears, enabled, "
            "value, windowTitle, stable"},
        {"wait_for", {{"app", "calc"}, {"condition", "value"}, {"role", "text field"}, {"expectedValue", ""}}, std::nullopt},
        {"wait_for", {{"app", "calc"}, {"condition", "windowTitle"}, {"title", ""}}, "argument 'title' must not be empty"},
        {"wait_for", {{"app", "calc"}, {"condition", "appears"}, {"treeDiff", true}}, "unknown argument 'treeDiff'"},
        // ActionBatch::stepsOf: 1 to 50 steps, each an object with a step method and an object of params.
        {"batch_actions", {{"app", "calc"}, {"steps", json::array()}}, "argument 'steps' must not be empty"},
        {"batch_actions", {{"app", "calc"}, {"steps", json::array({{{"method", "launchApp"}}})}},
            "argument 'steps[0].method' must be one of click, rightClick, doubleClick, moveCursor, drag, scroll, typeText, pasteText, "
            "pressKey, hotkey, setValue, selectText, performSecondaryAction, waitFor"},
        {"batch_actions", {{"app", "calc"}, {"steps", json::array({{{"method", "click"}, {"params", json::array()}}})}},
            "argument 'steps[0].params' must be an object"},
        {"batch_actions", {{"app", "calc"}, {"steps", json::array({{{"params", json::object()}}})}},
            "missing required argument 'steps[0].method'"},
        {"batch_actions", {{"app", "calc"}, {"steps", json::array({"click"})}}, "argument 'steps[0]' must be an object"},
        {"batch_actions",
            {{"app", "calc"}, {"steps", json::array({{{"method", "waitFor"}, {"params", {{"condition", "stable"}}}}})}, {"treeDiff", true},
                {"maxTreeChars", 800}, {"windowIndex", 0}},
            std::nullopt},
        // WindowZoom::requestOf: finite x and y, positive w and h, scale 1 to 8; a capturable window id.
        {"zoom_window", {{"windowId", 5}, {"x", -4}, {"y", 0.5}, {"w", 1}, {"h", 1}, {"scale", 8}}, std::nullopt},
        {"zoom_window", {{"windowId", 5}, {"x", 0}, {"y", 0}, {"w", 0}, {"h", 1}}, "argument 'w' must be greater than 0"},
        {"zoom_window", {{"windowId", 5}, {"x", 0}, {"y", 0}, {"w", 1}, {"h", 1}, {"scale", 0.5}}, "argument 'scale' must be at least 1"},
        {"zoom_window", {{"windowId", 5}, {"x", 0}, {"y", 0}, {"w", 1}, {"h", 1}, {"scale", 8.5}}, "argument 'scale' must be at most 8"},
        {"zoom_window", {{"windowId", 0}, {"x", 0}, {"y", 0}, {"w", 1}, {"h", 1}}, "argument 'windowId' must be at least 1"},
        // The helper's readers: attach needs a non-empty udid; touches are fractions of the screen; duration_ms is
        // clamped to 20…5000 ms; the button and modifier names are the HID table's; max_dim is a whole number.
        {"device_attach", {{"udid", ""}}, "argument 'udid' must not be empty"},
        {"device_tap", json::object(), std::nullopt},
        {"device_tap", {{"x", 1.5}, {"y", 0.5}}, "argument 'x' must be at most 1"},
        {"device_swipe", {{"x", 0}, {"y", 0}, {"toX", 1}, {"toY", -0.1}}, "argument 'toY' must be at least 0"},
        {"device_tap", {{"x", 0.5}, {"phase", "began"}}, "unknown argument 'phase'"},
        {"device_button", {{"button", "home"}, {"duration_ms", 19}}, "argument 'duration_ms' must be at least 20"},
        {"device_button", {{"button", "home"}, {"duration_ms", 5001}}, "argument 'duration_ms' must be at most 5000"},
        {"device_button", {{"button", "menu"}},
            "argument 'button' must be one of home, app_switch, app_switcher, recents, lock, "
            "power, side_button, volume_up, volume_down, siri, apple_pay"},
        {"device_type", {{"text", ""}}, std::nullopt},
        {"device_type", {{"key", "a"}, {"modifiers", {"hyper"}}},
            "argument 'modifiers[0]' must be one of shift, ctrl, control, alt, option, cmd, command, meta, super"},
        {"device_screenshot", {{"max_dim", 12.5}}, "argument 'max_dim' must be an integer"},
        {"device_screenshot", {{"quality", 2}}, "argument 'quality' must be at most 1"},
        {"device_accessibility_tree", {{"udid", ":5"}}, std::nullopt},
    };
    for (const auto& row : cases) {
        const auto* tool = McpToolTable::find(row.tool);
        ASSERT_NE(tool, nullptr) << row.tool;
        EXPECT_EQ(JsonSchemaCheck::firstViolation(tool->inputSchema, row.arguments), row.violation) << row.tool << " " << row.arguments;
    }
}

// A batch takes at most ActionBatch::maxSteps steps.
TEST(McpToolTableTest, BatchTakesAtMostFiftySteps)
{
    const auto& schema = McpToolTable::find("batch_actions")->inputSchema;
    json steps = json::array();
    for (int step = 0; step < 50; ++step)
        steps.push_back({{"method", "pressKey"}, {"params", {{"key", "Down"}}}});
    EXPECT_EQ(JsonSchemaCheck::firstViolation(schema, {{"app", "calc"}, {"steps", steps}}), std::nullopt);
    steps.push_back(steps[0]);
    EXPECT_EQ(JsonSchemaCheck::firstViolation(schema, {{"app", "calc"}, {"steps", steps}}), "argument 'steps' must hold at most 50 items");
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
    EXPECT_EQ(readOnly,
        (std::set<std::string>{"get_app_state", "list_apps", "list_windows", "desktop_state", "capture_window", "find_elements", "wait_for",
            "zoom_window", "device_screenshot", "device_accessibility_tree"}));
    EXPECT_EQ(McpToolTable::listEntry(*McpToolTable::find("kill_app"))["annotations"]["destructiveHint"], true);
    EXPECT_EQ(McpToolTable::listEntry(*McpToolTable::find("launch_app"))["annotations"]["openWorldHint"], true);
}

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
        // Marks are drawn on the screenshot: asking for them asks for one, unless it is refused.
        {"get_app_state", {{"app", "calc"}, {"markElements", true}}, "getAppState",
            {{"app", "calc"}, {"markElements", true}, {"includeScreenshot", true}}},
        {"get_app_state", {{"app", "calc"}, {"markElements", true}, {"includeScreenshot", false}}, "getAppState",
            {{"app", "calc"}, {"markElements", true}, {"includeScreenshot", false}}},
        {"get_app_state", {{"app", "calc"}, {"markElements", false}}, "getAppState",
            {{"app", "calc"}, {"markElements", false}, {"includeScreenshot", false}}},
        {"wait_for", {{"app", "calc"}, {"condition", "stable"}}, "waitFor",
            {{"app", "calc"}, {"condition", "stable"}, {"includeScreenshot", false}}},
        {"batch_actions", {{"app", "calc"}, {"steps", json::array({{{"method", "click"}}})}}, "batch",
            {{"app", "calc"}, {"steps", json::array({{{"method", "click"}}})}, {"includeScreenshot", false}}},
        {"find_elements", {{"app", "calc"}, {"role", "button"}}, "find", {{"app", "calc"}, {"role", "button"}}},
        {"zoom_window", {{"windowId", 9}, {"x", 1}, {"y", 2}, {"w", 3}, {"h", 4}}, "zoom",
            {{"windowId", 9}, {"x", 1}, {"y", 2}, {"w", 3}, {"h", 4}}},
    };
    for (const auto& row : cases) {
        const auto request = McpToolTable::providerRequest(*McpToolTable::find(row.tool), row.arguments);
        EXPECT_EQ(request.method, row.method) << row.tool;
        EXPECT_EQ(request.params, row.params) << row.tool;
    }
}

// The tools page's generated section is the table's own text: a change of the table without
// `computer-use mcp --tools-markdown` pasted into docs/mcp-tools.md fails here.
TEST(McpToolTableTest, ToolsPageShowsTheToolTable)
{
    std::ifstream file(ORVANE_MCP_TOOLS_PAGE_PATH);
    ASSERT_TRUE(file) << ORVANE_MCP_TOOLS_PAGE_PATH;
    std::stringstream text;
    text << file.rdbuf();
    const std::string page = text.str();
    const std::string begin = "<!-- tools: computer-use mcp --tools-markdown -->\n";
    const std::string end = "<!-- end of tools -->";
    const auto start = page.find(begin);
    const auto stop = page.find(end);
    ASSERT_NE(start, std::string::npos) << "the tools page has no generated section";
    ASSERT_NE(stop, std::string::npos);
    EXPECT_EQ(page.substr(start + begin.size(), stop - start - begin.size()), McpToolTable::markdown());
}

} // namespace
} // namespace orvane::mcp
