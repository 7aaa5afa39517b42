// The MCP tools' input schemas against the provider's own parameter readers, on the scripted
// desktop: at each bound of the new tools' arguments the schema and the provider agree on what
// is refused, so a model whose call passes the schema never gets "invalid_argument" for a value
// the schema allowed, and the schema never refuses a value the provider would take. The few
// rules a flat schema cannot state (a query needs one of its parts) are the provider's to refuse.

#include "mcp/json_schema_check.hpp"
#include "mcp/mcp_tool_table.hpp"
#include "provider/provider.hpp"
#include "scripted_desktop_fixture.hpp"

namespace orvane {
namespace {

using N = ScriptedNode;
using nlohmann::json;

constexpr std::int32_t notesPid = 412;

class McpSchemaAgreementTest : public testing::ScriptedDesktopTest {
protected:
    McpSchemaAgreementTest()
    {
        windows_.setDisplays({{Rect{{0, 0}, {1440, 900}}, 1, true}});
        workspace_.add({.pid = notesPid, .localizedName = "Notes", .bundleIdentifier = "com.example.notes", .isActive = true});
        windows_.add(ScriptedWindowServer::window(7, notesPid, Rect{{100, 100}, {400, 300}}, "Groceries"));
        const auto app = accessibility_.addApplication(notesPid, "Notes",
            {
                N("AXWindow")
                    .key("doc")
                    .title("Groceries")
                    .attribute("AXWindowNumber", std::int64_t{7})
                    .frame(100, 100, 400, 300)
                    .children({
                        N("AXButton").key("share").title("Share").actions({"AXPress"}).frame(110, 110, 60, 20),
                        N("AXTextField").key("field").title("Shop").value(std::string("Corner shop")).settable("AXValue").frame(110, 135, 200, 20),
                    }),
            });
        accessibility_.setAttribute(app, "AXFocusedWindow", accessibility_.element("doc"));
    }

    // The provider's verdict on the request the tool makes of these arguments: "invalid_argument"
    // or anything else (an answer, or another error such as element_not_found).
    bool providerRefuses(const mcp::McpTool& tool, const json& arguments)
    {
        const auto request = mcp::McpToolTable::providerRequest(tool, arguments);
        const auto params = JSONValue::fromJson(request.params);
        const auto error = errorOf([&] { provider_.handle(request.method, *params.object()); });
        return error.rfind("invalid_argument:", 0) == 0;
    }

    Provider provider_{ProviderEnvironment{.platform = "linux",
        .workspace = &workspace_,
        .accessibility = &accessibility_,
        .selfPid = selfPid,
        .displayServer = "x11",
        .desktop = services()}};
};

json steps(std::size_t count)
{
    json list = json::array();
    for (std::size_t step = 0; step < count; ++step)
        list.push_back({{"method", "click"}, {"params", {{"elementIndex", 99999}}}});
    return list;
}

TEST_F(McpSchemaAgreementTest, TheSchemasRefuseWhatTheReadersRefuseAtEachBound)
{
    struct Case {
        const char* tool;
        json arguments;
        bool refused;
    };
    const json notes = {{"app", "Notes"}};
    const auto with = [&](json extra) {
        json arguments = notes;
        arguments.update(extra);
        return arguments;
    };
    const std::vector<Case> cases = {
        {"get_app_state", with({{"maxTreeChars", 499}}), true},
        {"get_app_state", with({{"maxTreeChars", 500}}), false},
        {"get_app_state", with({{"maxTreeChars", 10000000}}), false},
        {"get_app_state", with({{"maxTreeChars", 10000001}}), true},
        {"get_app_state", with({{"maxTreeChars", 700.5}}), true},
        {"get_app_state", with({{"treeRoot", -1}}), true},
        {"get_app_state", with({{"treeRoot", 0}}), false},
        {"get_app_state", with({{"treeDiff", true}, {"markElements", true}}), false},
        {"get_app_state", with({{"treeDiffSince", "s00000001"}}), false},
        {"click", with({{"elementIndex", 1}, {"treeDiff", true}, {"maxTreeChars", 499}}), true},
        {"click", with({{"elementIndex", 1}, {"treeDiff", true}, {"maxTreeChars", 500}}), false},
        {"find_elements", with({{"role", "button"}, {"limit", 0}}), true},
        {"find_elements", with({{"role", "button"}, {"limit", 1}}), false},
        {"find_elements", with({{"role", "button"}, {"limit", 200}}), false},
        {"find_elements", with({{"role", "button"}, {"limit", 201}}), true},
        {"find_elements", with({{"role", "button"}, {"limit", 1.5}}), true},
        {"find_elements", with({{"name", "share"}, {"match", "exact"}, {"from", "latest"}}), false},
        {"find_elements", with({{"name", "share"}, {"match", "glob"}}), true},
        {"find_elements", with({{"name", "share"}, {"from", "cache"}}), true},
        {"wait_for", with({{"condition", "appears"}, {"name", "Share"}, {"timeoutMs", 30000}}), false},
        {"wait_for", with({{"condition", "appears"}, {"name", "Share"}, {"timeoutMs", 30001}}), true},
        {"wait_for", with({{"condition", "appears"}, {"name", "Share"}, {"timeoutMs", -1}}), true},
        {"wait_for", with({{"condition", "disappears"}, {"name", "Nothing"}, {"timeoutMs", 0}}), false},
        {"wait_for", with({{"condition", "stable"}, {"stableMs", 0}, {"timeoutMs", 0}}), true},
        {"wait_for", with({{"condition", "stable"}, {"stableMs", 1}, {"timeoutMs", 0}}), false},
        {"wait_for", with({{"condition", "stable"}, {"stableMs", 10000}, {"timeoutMs", 0}}), false},
        {"wait_for", with({{"condition", "stable"}, {"stableMs", 10001}, {"timeoutMs", 0}}), true},
        {"wait_for", with({{"condition", "value"}, {"name", "Shop"}, {"expectedValue", "corner"}}), false},
        {"wait_for", with({{"condition", "windowTitle"}, {"title", "grocer"}, {"maxTreeChars", 500}}), false},
        {"wait_for", with({{"condition", "windowTitle"}, {"title", ""}}), true},
        {"wait_for", with({{"condition", "visible"}, {"name", "Share"}}), true},
        {"wait_for", with({{"condition", "enabled"}, {"name", "Share"}, {"limit", 201}}), true},
        {"batch_actions", with({{"steps", steps(1)}}), false},
        {"batch_actions", with({{"steps", steps(50)}, {"treeDiff", true}, {"maxTreeChars", 500}}), false},
        {"batch_actions", with({{"steps", steps(51)}}), true},
        {"batch_actions", with({{"steps", json::array()}}), true},
        {"batch_actions", with({{"steps", json::array({{{"method", "launchApp"}}})}}), true},
        {"batch_actions",
            with({{"steps", json::array({{{"method", "waitFor"}, {"params", {{"condition", "stable"}, {"timeoutMs", 0}}}}})}}), false},
        {"batch_actions", with({{"steps", json::array({{{"method", "click"}, {"params", 4}}})}}), true},
        {"zoom_window", {{"windowId", 7}, {"x", 0}, {"y", 0}, {"w", 10}, {"h", 10}, {"scale", 1}}, false},
        {"zoom_window", {{"windowId", 7}, {"x", -5.5}, {"y", 0}, {"w", 10}, {"h", 10}, {"scale", 8}}, false},
        {"zoom_window", {{"windowId", 7}, {"x", 0}, {"y", 0}, {"w", 10}, {"h", 10}, {"scale", 8.01}}, true},
        {"zoom_window", {{"windowId", 7}, {"x", 0}, {"y", 0}, {"w", 10}, {"h", 10}, {"scale", 0.99}}, true},
        {"zoom_window", {{"windowId", 7}, {"x", 0}, {"y", 0}, {"w", 0}, {"h", 10}}, true},
        {"zoom_window", {{"windowId", 0}, {"x", 0}, {"y", 0}, {"w", 10}, {"h", 10}}, true},
        {"zoom_window", {{"windowId", 7}, {"y", 0}, {"w", 10}, {"h", 10}}, true},
    };
    for (const auto& row : cases) {
        const auto* tool = mcp::McpToolTable::find(row.tool);
        ASSERT_NE(tool, nullptr) << row.tool;
        const auto violation = mcp::JsonSchemaCheck::firstViolation(tool->inputSchema, row.arguments);
        EXPECT_EQ(violation.has_value(), row.refused) << row.tool << " " << row.arguments << ": " << violation.value_or("accepted");
        EXPECT_EQ(providerRefuses(*tool, row.arguments), row.refused) << row.tool << " " << row.arguments;
    }
}

// Rules across arguments are stated in the descriptions and left to the provider, whose
// invalid_argument comes back to the model as an error result.
TEST_F(McpSchemaAgreementTest, RulesAcrossArgumentsAreTheProvidersToRefuse)
{
    const std::vector<std::pair<const char*, json>> cases = {
        {"find_elements", {{"app", "Notes"}}},
        {"find_elements", {{"app", "Notes"}, {"match", "exact"}}},
        {"wait_for", {{"app", "Notes"}, {"condition", "appears"}}},
        {"wait_for", {{"app", "Notes"}, {"condition", "value"}, {"name", "Shop"}}},
        {"wait_for", {{"app", "Notes"}, {"condition", "windowTitle"}}},
    };
    for (const auto& [name, arguments] : cases) {
        const auto* tool = mcp::McpToolTable::find(name);
        EXPECT_EQ(mcp::JsonSchemaCheck::firstViolation(tool->inputSchema, arguments), std::nullopt) << name << " " << arguments;
        EXPECT_TRUE(providerRefuses(*tool, arguments)) << name << " " << arguments;
    }
}

} // namespace
} // namespace orvane
