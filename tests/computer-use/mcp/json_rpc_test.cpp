#include "mcp/json_rpc.hpp"
#include "mcp/mcp_protocol_version.hpp"

#include <gtest/gtest.h>

namespace orvane::mcp {
namespace {

using nlohmann::json;

struct RejectionCase {
    std::string text;
    int code;
    json id;
};

TEST(JsonRpcTest, RejectsWhatIsNotAMessageWithTheCodeJsonRpcDefines)
{
    const std::vector<RejectionCase> cases = {
        {"{\"jsonrpc\":\"2.0\",\"id\":1,", JsonRpc::parseError, nullptr},
        {"\xFF\xFE", JsonRpc::parseError, nullptr},
        {"[{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}]", JsonRpc::invalidRequest, nullptr},
        {"42", JsonRpc::invalidRequest, nullptr},
        {"{\"id\":1,\"method\":\"ping\"}", JsonRpc::invalidRequest, 1},
        {"{\"jsonrpc\":\"1.0\",\"id\":\"a\",\"method\":\"ping\"}", JsonRpc::invalidRequest, "a"},
        {"{\"jsonrpc\":\"2.0\",\"id\":{},\"method\":\"ping\"}", JsonRpc::invalidRequest, nullptr},
        {"{\"jsonrpc\":\"2.0\",\"id\":null,\"method\":\"ping\"}", JsonRpc::invalidRequest, nullptr},
        {"{\"jsonrpc\":\"2.0\",\"id\":3,\"method\":7}", JsonRpc::invalidRequest, 3},
        {"{\"jsonrpc\":\"2.0\",\"id\":3}", JsonRpc::invalidRequest, 3},
        {"{\"jsonrpc\":\"2.0\",\"id\":4,\"method\":\"tools/list\",\"params\":[1]}", JsonRpc::invalidParams, 4},
    };
    for (const auto& row : cases) {
        const auto read = JsonRpc::read(row.text);
        ASSERT_TRUE(std::holds_alternative<JsonRpc::Rejection>(read)) << row.text;
        const auto& answer = std::get<JsonRpc::Rejection>(read).answer;
        EXPECT_EQ(answer["error"]["code"], row.code) << row.text;
        EXPECT_EQ(answer["id"], row.id) << row.text;
        EXPECT_EQ(answer["jsonrpc"], "2.0");
    }
}

TEST(JsonRpcTest, TellsRequestsNotificationsAndResponsesApart)
{
    const auto request = std::get<JsonRpc::Message>(JsonRpc::read(R"({"jsonrpc":"2.0","id":"r1","method":"tools/list"})"));
    EXPECT_EQ(request.kind, JsonRpc::MessageKind::Request);
    EXPECT_EQ(request.id, "r1");
    EXPECT_EQ(request.params, json::object());
    const auto notification
        = std::get<JsonRpc::Message>(JsonRpc::read(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":7}})"));
    EXPECT_EQ(notification.kind, JsonRpc::MessageKind::Notification);
    EXPECT_EQ(notification.params["requestId"], 7);
    const auto response = std::get<JsonRpc::Message>(JsonRpc::read(R"({"jsonrpc":"2.0","id":9,"result":{}})"));
    EXPECT_EQ(response.kind, JsonRpc::MessageKind::Response);
}

TEST(JsonRpcTest, LinesHaveNoRawNewlineAndSurviveInvalidText)
{
    const auto text = JsonRpc::line(JsonRpc::result(1, {{"text", "two\nlines \xFF"}}));
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_TRUE(json::accept(text));
}

TEST(McpProtocolVersionTest, AnswersTheClientsRevisionWhenSupportedElseTheNewest)
{
    const std::vector<std::pair<std::string, std::string>> cases
        = {{"2025-06-18", "2025-06-18"}, {"2025-03-26", "2025-03-26"}, {"2024-11-05", "2024-11-05"}, {"2025-11-25", "2025-11-25"},
            {"2099-01-01", "2025-11-25"}, {"", "2025-11-25"}, {"2024-10-07", "2025-11-25"}};
    for (const auto& [requested, answered] : cases)
        EXPECT_EQ(McpProtocolVersion::negotiated(requested), answered) << requested;
}

} // namespace
} // namespace orvane::mcp
