#include "mcp/device_tool_results.hpp"
#include "mcp/mcp_server.hpp"
#include "scripted_tool_caller.hpp"

#include <gtest/gtest.h>

namespace orvane::mcp {
namespace {

using nlohmann::json;

json resultOf(const std::string& tool, const json& answer)
{
    return DeviceToolResults::fromHelperAnswer(*McpToolTable::find(tool), answer);
}

TEST(DeviceToolResultsTest, HelperAnswersBecomeImagesTreeLinesAndData)
{
    const auto image = resultOf("device_screenshot",
        {{"id", 4}, {"ok", true}, {"message", "frame_captured"}, {"udid", ":99"},
            {"frame", {{"data", "/9j/4AAQ"}, {"width", 390}, {"height", 844}, {"seq", 3}, {"mime", "image/jpeg"}}}});
    EXPECT_EQ(image["isError"], false);
    EXPECT_EQ(image["content"][1], (json{{"type", "image"}, {"data", "/9j/4AAQ"}, {"mimeType", "image/jpeg"}}));
    EXPECT_EQ(image["structuredContent"], (json{{"width", 390}, {"height", 844}}));

    const auto tree = resultOf("device_accessibility_tree",
        {{"id", 5}, {"ok", true}, {"message", "ax_tree_ok"},
            {"ax_nodes",
                {{{"index", 0}, {"role", "frame"}, {"name", "Dialog \"A\""}, {"x", 0}, {"y", 0}, {"width", 390}, {"height", 844}},
                    {{"index", 1}, {"role", "push button"}, {"name", ""}, {"x", 10.5}, {"y", 20}, {"width", 80}, {"height", 30}}}}});
    EXPECT_EQ(tree["content"][0]["text"],
        "2 elements on the device screen (index role \"name\" (x, y, width×height)):\n"
        "0 frame \"Dialog \\\"A\\\"\" (0, 0, 390×844)\n1 push button (10.5, 20, 80×30)");
    EXPECT_EQ(tree["structuredContent"]["nodes"].size(), 2u);

    const auto attached = resultOf("device_attach",
        {{"id", 1}, {"ok", true}, {"message", "attached"}, {"udid", ":99"}, {"orientation", "portrait"}, {"angle", 0}, {"width", 390},
            {"height", 844}});
    EXPECT_EQ(attached["structuredContent"],
        (json{{"udid", ":99"}, {"orientation", "portrait"}, {"angle", 0}, {"width", 390}, {"height", 844}}));
    EXPECT_EQ(attached["content"][0]["text"],
        "attached {\"angle\":0,\"height\":844,\"orientation\":\"portrait\",\"udid\":\":99\",\"width\":390}");

    const auto tapped = resultOf("device_tap", {{"id", 2}, {"ok", true}, {"message", "touch_dispatched"}});
    EXPECT_EQ(tapped, (json{{"content", {{{"type", "text"}, {"text", "touch_dispatched"}}}}, {"isError", false}}));
}

TEST(DeviceToolResultsTest, FailureAnswersAreErrorResultsWithTheHelpersMessage)
{
    struct Case {
        json answer;
        std::string text;
    };
    const std::vector<Case> cases = {
        {{{"id", 3}, {"ok", false}, {"message", "No device attached"}}, "No device attached"},
        {{{"id", 3}, {"ok", false}, {"message", "Unsupported key for HID keyboard: F13"},
             {"fallback_reason", "Unsupported key for HID keyboard: F13"}},
            "Unsupported key for HID keyboard: F13"},
        {{{"id", 3}, {"ok", false}, {"message", "AX tree unavailable"}, {"fallback_reason", "Private AX symbols unavailable"}},
            "AX tree unavailable (Private AX symbols unavailable)"},
        // A capture answer without its frame is not an image.
        {{{"id", 3}, {"ok", true}, {"message", "frame_captured"}}, "the device helper's capture answer has no frame"},
    };
    for (const auto& row : cases) {
        const auto result = resultOf("device_screenshot", row.answer);
        EXPECT_EQ(result["isError"], true) << row.answer;
        EXPECT_EQ(result["content"][0]["text"], row.text);
    }
}

JsonRpc::Message toolCall(const std::string& tool, const json& arguments)
{
    return std::get<JsonRpc::Message>(JsonRpc::read(
        json{{"jsonrpc", "2.0"}, {"id", 9}, {"method", "tools/call"}, {"params", {{"name", tool}, {"arguments", arguments}}}}.dump()));
}

TEST(DeviceToolRoutingTest, DeviceToolsGoToTheDeviceCallerAndProviderToolsToTheProvider)
{
    ScriptedToolCaller provider;
    ScriptedToolCaller device;
    device.next.envelope = json{{"id", 1}, {"ok", true}, {"message", "touch_dispatched"}};
    McpServer server(provider, &device);
    const auto tapped = server.handle(toolCall("device_tap", {{"x", 0.1}}), nullptr);
    ASSERT_TRUE(tapped);
    EXPECT_EQ((*tapped)["result"]["content"][0]["text"], "touch_dispatched");
    ASSERT_EQ(device.requests.size(), 1u);
    EXPECT_EQ(device.requests[0].method, "touch");
    EXPECT_TRUE(provider.requests.empty());
    // Arguments that fail the schema reach neither.
    const auto bad = server.handle(toolCall("device_tap", {{"x", 2}}), nullptr);
    EXPECT_EQ((*bad)["result"]["isError"], true);
    EXPECT_EQ(device.requests.size(), 1u);
    server.handle(toolCall("list_apps", json::object()), nullptr);
    EXPECT_EQ(provider.requests.size(), 1u);

    McpServer withoutHelper(provider);
    const auto refused = withoutHelper.handle(toolCall("device_tap", json::object()), nullptr);
    EXPECT_EQ((*refused)["result"]["isError"], true);
    EXPECT_EQ((*refused)["result"]["content"][0]["text"], "device_helper_unavailable: this server has no device helper");
}

} // namespace
} // namespace orvane::mcp
