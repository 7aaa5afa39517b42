#include "mcp/mcp_server.hpp"
#include "scripted_tool_caller.hpp"

#include <gtest/gtest.h>
#include <thread>

namespace orvane::mcp {
namespace {

using nlohmann::json;

JsonRpc::Message message(const std::string& text)
{
    return std::get<JsonRpc::Message>(JsonRpc::read(text));
}

json callTool(McpServer& server, const json& params, const McpServer::Notify& notify = nullptr)
{
    const auto answer
        = server.handle(message(json{{"jsonrpc", "2.0"}, {"id", 5}, {"method", "tools/call"}, {"params", params}}.dump()), notify);
    return answer ? *answer : json();
}

json observationAnswer(bool withScreenshot)
{
    json result = {{"snapshot",
                       {{"id", "0f3c"}, {"app", {{"name", "Mousepad"}, {"pid", 321}}}, {"window", {{"id", 4194311}, {"title", "Untitled 1"}}},
                           {"treeText", "0 standard window Untitled 1\n  1 text area hello\n"}, {"elementCount", 2}, {"focusedIndex", 1}}},
        {"elements", {{{"index", 0}, {"role", "standard window"}}, {{"index", 1}, {"role", "text area"}}}},
        {"screenshotStatus", {{"state", withScreenshot ? "captured" : "skipped"}}}};
    if (withScreenshot)
        result["screenshot"] = {{"data", "iVBORw0KGgo="}, {"format", "png"}, {"width", 10}, {"height", 10}};
    return {{"id", 1}, {"ok", true}, {"result", result}};
}

class McpServerTest : public testing::Test {
protected:
    ScriptedToolCaller caller;
    McpServer server{caller};
};

TEST_F(McpServerTest, InitializeNegotiatesTheRevisionAndOffersTools)
{
    const auto answer = server.handle(
        message(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-06-18","capabilities":{},"clientInfo":{"name":"t","version":"1"}}})"),
        nullptr);
    ASSERT_TRUE(answer);
    EXPECT_EQ((*answer)["result"]["protocolVersion"], "2025-06-18");
    EXPECT_TRUE((*answer)["result"]["capabilities"].contains("tools"));
    EXPECT_EQ((*answer)["result"]["serverInfo"]["name"], "computer-use");
    EXPECT_EQ(server.protocolVersion(), "2025-06-18");
    const auto newer
        = server.handle(message(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2031-01-01"}})"), nullptr);
    EXPECT_EQ((*newer)["result"]["protocolVersion"], "2025-11-25");
    const auto missing = server.handle(message(R"({"jsonrpc":"2.0","id":2,"method":"initialize","params":{}})"), nullptr);
    EXPECT_EQ((*missing)["error"]["code"], JsonRpc::invalidParams);
}

TEST_F(McpServerTest, AnswersPingListAndUnknownMethodsAndStaysSilentOnNotifications)
{
    EXPECT_EQ(server.handle(message(R"({"jsonrpc":"2.0","id":"p","method":"ping"})"), nullptr), JsonRpc::result("p", json::object()));
    const auto list = server.handle(message(R"({"jsonrpc":"2.0","id":3,"method":"tools/list"})"), nullptr);
    EXPECT_EQ((*list)["result"]["tools"].size(), McpToolTable::tools().size());
    EXPECT_EQ((*server.handle(message(R"({"jsonrpc":"2.0","id":4,"method":"resources/list"})"), nullptr))["error"]["code"],
        JsonRpc::methodNotFound);
    EXPECT_EQ(server.handle(message(R"({"jsonrpc":"2.0","method":"notifications/initialized"})"), nullptr), std::nullopt);
    EXPECT_EQ(server.handle(message(R"({"jsonrpc":"2.0","id":8,"result":{}})"), nullptr), std::nullopt);
}

TEST_F(McpServerTest, BadCallsNeverReachTheProvider)
{
    EXPECT_EQ(callTool(server, {{"name", "teleport"}, {"arguments", json::object()}})["error"]["code"], JsonRpc::invalidParams);
    EXPECT_EQ(callTool(server, {{"arguments", json::object()}})["error"]["code"], JsonRpc::invalidParams);
    EXPECT_EQ(callTool(server, {{"name", "click"}, {"arguments", "app=calc"}})["error"]["code"], JsonRpc::invalidParams);
    const auto schema = callTool(server, {{"name", "click"}, {"arguments", {{"app", "calc"}, {"clickCount", 0}}}});
    EXPECT_EQ(schema["result"]["isError"], true);
    EXPECT_EQ(schema["result"]["content"][0]["text"], "invalid_argument: argument 'clickCount' must be at least 1 (click)");
    EXPECT_TRUE(caller.requests.empty());
}

TEST_F(McpServerTest, ProviderErrorsAreToolResultsWithTheirCode)
{
    caller.next.envelope = json{{"id", 1}, {"ok", false},
        {"error",
            {{"code", "app_blocked"}, {"message", "KeePassXC is a password manager; computer use never touches it"},
                {"details", {{"app", "KeePassXC"}}}}}};
    const auto answer = callTool(server, {{"name", "get_app_state"}, {"arguments", {{"app", "keepassxc"}}}});
    EXPECT_EQ(answer["result"]["isError"], true);
    EXPECT_EQ(answer["result"]["content"][0]["text"],
        "app_blocked: KeePassXC is a password manager; computer use never touches it\ndetails: {\"app\":\"KeePassXC\"}");
    ASSERT_EQ(caller.requests.size(), 1u);
    EXPECT_EQ(caller.requests[0].method, "getAppState");
    EXPECT_EQ(caller.requests[0].params, (json{{"app", "keepassxc"}, {"includeScreenshot", false}}));
}

TEST_F(McpServerTest, ObservationsGiveTreeTextRecordsAndAnImageOnlyWhenAsked)
{
    caller.next.envelope = observationAnswer(false);
    const auto plain = callTool(server, {{"name", "get_app_state"}, {"arguments", {{"app", "mousepad"}}}})["result"];
    ASSERT_EQ(plain["content"].size(), 1u);
    const std::string text = plain["content"][0]["text"];
    EXPECT_NE(text.find("Mousepad (pid 321), window 4194311 \"Untitled 1\", snapshot 0f3c: 2 elements, focused 1"), std::string::npos);
    EXPECT_NE(text.find("  1 text area hello\n"), std::string::npos);
    EXPECT_FALSE(plain["structuredContent"]["snapshot"].contains("treeText"));
    EXPECT_EQ(plain["structuredContent"]["elements"][1]["role"], "text area");

    caller.next.envelope = observationAnswer(true);
    const auto pictured
        = callTool(server, {{"name", "get_app_state"}, {"arguments", {{"app", "mousepad"}, {"includeScreenshot", true}}}})["result"];
    ASSERT_EQ(pictured["content"].size(), 2u);
    EXPECT_EQ(pictured["content"][1], (json{{"type", "image"}, {"data", "iVBORw0KGgo="}, {"mimeType", "image/png"}}));
    EXPECT_FALSE(pictured["structuredContent"]["screenshot"].contains("data"));
    EXPECT_EQ(pictured["structuredContent"]["screenshot"]["width"], 10);
}

TEST_F(McpServerTest, ActionsLeadWithTheirOutcome)
{
    auto envelope = observationAnswer(false);
    envelope["result"]["action"] = {{"deliveryPath", "accessibility"}, {"effect", "unverifiable"},
        {"verification", {{"state", "unverified"}, {"reason", "key_effect_unchecked"}}}};
    envelope["result"]["escalation"] = {{"recommended", "foreground"}, {"reason", "background_unverified"}};
    caller.next.envelope = envelope;
    const auto result = callTool(server, {{"name", "press_key"}, {"arguments", {{"app", "mousepad"}, {"key", "Return"}}}})["result"];
    const std::string text = result["content"][0]["text"];
    EXPECT_EQ(text.rfind("Action accessibility, effect unverifiable; verification unverified, reason \"key_effect_unchecked\"; "
                         "escalation: foreground recommended (background_unverified).\n",
                  0),
        0u)
        << text;
    EXPECT_EQ(result["structuredContent"]["action"]["effect"], "unverifiable");
}

TEST_F(McpServerTest, WindowImagesAndRestartNotices)
{
    caller.next.envelope = json{{"id", 1}, {"ok", true}, {"result", {{"data", "/9j/4AAQ"}}}};
    caller.next.notice = "the provider had ended (signal 9) and was started again for this call";
    const auto result = callTool(server, {{"name", "capture_window"}, {"arguments", {{"windowId", 77}}}})["result"];
    ASSERT_EQ(result["content"].size(), 2u);
    EXPECT_EQ(result["content"][0]["text"], "Note: the provider had ended (signal 9) and was started again for this call");
    EXPECT_EQ(result["content"][1]["mimeType"], "image/jpeg");
    EXPECT_EQ(caller.requests.back().method, "captureWindowJpeg");

    caller.next = {};
    caller.next.failure = "provider_unavailable: the provider ended (signal 9) during this call; the next call starts it again.";
    const auto failed = callTool(server, {{"name", "list_apps"}, {"arguments", json::object()}})["result"];
    EXPECT_EQ(failed["isError"], true);
    EXPECT_EQ(failed["content"][0]["text"], caller.next.failure);
}

TEST_F(McpServerTest, CancellationAbandonsTheWaitAndProgressCarriesTheToken)
{
    caller.holdUntilCancelled = true;
    std::vector<json> notifications;
    std::mutex notified;
    std::optional<json> answer = json("unset");
    std::thread call([&] {
        answer = server.handle(
            message(R"({"jsonrpc":"2.0","id":"slow","method":"tools/call","params":{"name":"launch_app","arguments":{"app":"mousepad"},"_meta":{"progressToken":"t1"}}})"),
            [&](const json& notification) {
            std::lock_guard lock(notified);
            notifications.push_back(notification);
            });
    });
    caller.waitUntilStarted();
    // Another call id is not this call.
    EXPECT_EQ(server.handle(message(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":"other"}})"), nullptr),
        std::nullopt);
    EXPECT_EQ(server.handle(message(R"({"jsonrpc":"2.0","id":"p","method":"ping"})"), nullptr), JsonRpc::result("p", json::object()));
    EXPECT_EQ(server.handle(message(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":"slow","reason":"user"}})"),
                  nullptr),
        std::nullopt);
    call.join();
    EXPECT_EQ(answer, std::nullopt);
    std::lock_guard lock(notified);
    ASSERT_FALSE(notifications.empty());
    EXPECT_EQ(notifications[0]["method"], "notifications/progress");
    EXPECT_EQ(notifications[0]["params"]["progressToken"], "t1");
    EXPECT_EQ(notifications[0]["params"]["progress"], 1.0);
    // The session goes on.
    caller.holdUntilCancelled = false;
    EXPECT_EQ(callTool(server, {{"name", "list_apps"}, {"arguments", json::object()}})["result"]["isError"], false);
}

TEST_F(McpServerTest, ACallCancelledBeforeItStartsNeverRuns)
{
    EXPECT_EQ(server.handle(message(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":5}})"), nullptr),
        std::nullopt);
    EXPECT_EQ(server.handle(message(R"({"jsonrpc":"2.0","id":5,"method":"tools/call","params":{"name":"list_apps"}})"), nullptr),
        std::nullopt);
    EXPECT_TRUE(caller.requests.empty());
}

} // namespace
} // namespace orvane::mcp
