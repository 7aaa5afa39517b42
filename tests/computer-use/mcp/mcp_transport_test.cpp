#include "mcp/http_transport.hpp"
#include "mcp/mcp_server.hpp"
#include "mcp/stdio_transport.hpp"
#include "scripted_tool_caller.hpp"

#include <gtest/gtest.h>
#include <httplib.h>
#include <thread>
#include <unistd.h>

namespace orvane::mcp {
namespace {

using nlohmann::json;

// A transport on two pipes: the test writes the client's lines and reads the server's.
class StdioTransportTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(pipe(toServer_), 0);
        ASSERT_EQ(pipe(fromServer_), 0);
        served_ = std::thread([this] {
            StdioTransport transport(server_, toServer_[0], fromServer_[1]);
            transport.run();
            close(fromServer_[1]);
        });
    }

    void TearDown() override
    {
        closeInput();
        served_.join();
        close(toServer_[0]);
        close(fromServer_[0]);
    }

    void send(const std::string& bytes)
    {
        std::size_t written = 0;
        while (written < bytes.size()) {
            const ssize_t count = write(toServer_[1], bytes.data() + written, bytes.size() - written);
            ASSERT_GT(count, 0);
            written += static_cast<std::size_t>(count);
        }
    }

    void closeInput()
    {
        if (toServer_[1] >= 0)
            close(toServer_[1]);
        toServer_[1] = -1;
    }

    // The next line the server wrote; every line it writes must be a JSON-RPC message.
    json receive()
    {
        for (;;) {
            if (const auto end = received_.find('\n'); end != std::string::npos) {
                const auto line = received_.substr(0, end);
                received_.erase(0, end + 1);
                auto message = json::parse(line, nullptr, false);
                EXPECT_FALSE(message.is_discarded()) << line;
                EXPECT_EQ(message.value("jsonrpc", ""), "2.0") << line;
                return message;
            }
            char chunk[4096];
            const ssize_t count = read(fromServer_[0], chunk, sizeof chunk);
            if (count <= 0)
                return json();
            received_.append(chunk, static_cast<std::size_t>(count));
        }
    }

    ScriptedToolCaller caller_;
    McpServer server_{caller_};
    int toServer_[2] = {-1, -1};
    int fromServer_[2] = {-1, -1};
    std::thread served_;
    std::string received_;
};

TEST_F(StdioTransportTest, BadInputGetsErrorsAndTheSessionGoesOn)
{
    send("{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}\r\n\n");
    EXPECT_EQ(receive()["id"], 1);
    send("{not json\n");
    EXPECT_EQ(receive()["error"]["code"], JsonRpc::parseError);
    // A message over the limit is refused as a whole, wherever its newline falls.
    send("{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"tools/call\",\"params\":{\"name\":\"type_text\",\"arguments\":{\"app\":\"m\",\"text\":\"");
    const std::string block(1 << 20, 'a');
    for (std::size_t sent = 0; sent <= StdioTransport::maxMessageBytes; sent += block.size())
        send(block);
    send("\"}}}\n");
    const auto tooLong = receive();
    EXPECT_EQ(tooLong["error"]["code"], JsonRpc::invalidRequest);
    EXPECT_EQ(tooLong["id"], nullptr);
    send("{\"jsonrpc\":\"2.0\",\"id\":3,\"method\":\"tools/call\",\"params\":{\"name\":\"click\",\"arguments\":{}}}\n");
    EXPECT_EQ(receive()["result"]["isError"], true);
    send("{\"jsonrpc\":\"2.0\",\"id\":4,\"method\":\"tools/call\",\"params\":{\"name\":\"list_apps\"}}\n");
    const auto listed = receive();
    EXPECT_EQ(listed["id"], 4);
    EXPECT_EQ(listed["result"]["isError"], false);
    EXPECT_EQ(caller_.requests.size(), 1u);
}

TEST_F(StdioTransportTest, PingsAreAnsweredWhileACallWaitsAndEndOfInputEndsTheCall)
{
    caller_.holdUntilCancelled = true;
    send("{\"jsonrpc\":\"2.0\",\"id\":\"c\",\"method\":\"tools/call\",\"params\":{\"name\":\"launch_app\",\"arguments\":{\"app\":\"mousepad\"},"
         "\"_meta\":{\"progressToken\":7}}}\n");
    caller_.waitUntilStarted();
    const auto progress = receive();
    EXPECT_EQ(progress["method"], "notifications/progress");
    EXPECT_EQ(progress["params"]["progressToken"], 7);
    send("{\"jsonrpc\":\"2.0\",\"id\":\"p\",\"method\":\"ping\"}\n");
    json answer;
    do
        answer = receive();
    while (answer.contains("method"));
    EXPECT_EQ(answer["id"], "p");
    closeInput();
    served_.join();
    served_ = std::thread([] {});
    // The cancelled call wrote no answer: the rest is progress, then the end of output.
    for (answer = receive(); !answer.is_null(); answer = receive())
        EXPECT_EQ(answer["method"], "notifications/progress");
}

class HttpTransportTest : public testing::Test {
protected:
    void SetUp() override
    {
        port_ = transport_.bind("127.0.0.1", 0);
        ASSERT_GT(port_, 0);
        served_ = std::thread([this] { transport_.serve(); });
        client_ = std::make_unique<httplib::Client>("127.0.0.1", port_);
        client_->set_read_timeout(10, 0);
        // Wait until it listens.
        for (int attempt = 0; attempt < 200 && !client_->Get("/"); ++attempt)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    void TearDown() override
    {
        transport_.stop();
        served_.join();
    }

    // On the fixture's client, or on another (one client serves one thread).
    httplib::Result post(const json& body, httplib::Headers headers, httplib::Client* client = nullptr)
    {
        headers.emplace("Accept", "application/json, text/event-stream");
        return (client ? client : client_.get())->Post("/mcp", headers, body.dump(), "application/json");
    }

    std::string initialize()
    {
        const auto result
            = post(json{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"}, {"params", {{"protocolVersion", "2025-06-18"}}}},
                {{"Authorization", "Bearer token-1"}});
        EXPECT_TRUE(result);
        if (!result)
            return {};
        EXPECT_EQ(result->status, 200);
        EXPECT_EQ(json::parse(result->body)["result"]["protocolVersion"], "2025-06-18");
        return result->get_header_value("Mcp-Session-Id");
    }

    ScriptedToolCaller caller_;
    HttpTransport transport_{caller_, "token-1"};
    int port_ = -1;
    std::thread served_;
    std::unique_ptr<httplib::Client> client_;
};

TEST_F(HttpTransportTest, RefusesMissingTokensAndForeignOriginsAndTheSessionGoesOn)
{
    const std::string session = initialize();
    ASSERT_EQ(session.size(), 32u);
    const json ping = {{"jsonrpc", "2.0"}, {"id", 2}, {"method", "ping"}};
    struct Case {
        httplib::Headers headers;
        int status;
    };
    const std::vector<Case> cases = {
        {{{"Mcp-Session-Id", session}}, 401},
        {{{"Mcp-Session-Id", session}, {"Authorization", "Bearer token-2"}}, 401},
        {{{"Mcp-Session-Id", session}, {"Authorization", "Bearer token-1"}, {"Origin", "https://evil.example"}}, 403},
        {{{"Mcp-Session-Id", session}, {"Origin", "https://evil.example"}}, 403},
        {{{"Mcp-Session-Id", session}, {"Authorization", "Bearer token-1"}, {"Host", "rebound.example:" + std::to_string(port_)}}, 403},
        {{{"Authorization", "Bearer token-1"}}, 400},
        {{{"Mcp-Session-Id", "0000"}, {"Authorization", "Bearer token-1"}}, 404},
        {{{"Mcp-Session-Id", session}, {"Authorization", "Bearer token-1"}, {"MCP-Protocol-Version", "1999-01-01"}}, 400},
        {{{"Mcp-Session-Id", session}, {"Authorization", "Bearer token-1"}, {"Origin", "http://localhost:6274"},
             {"MCP-Protocol-Version", "2025-06-18"}},
            200},
    };
    for (const auto& row : cases) {
        const auto result = post(ping, row.headers);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, row.status) << result->body;
    }
    const auto tool = post(json{{"jsonrpc", "2.0"}, {"id", 3}, {"method", "tools/call"}, {"params", {{"name", "list_apps"}}}},
        {{"Mcp-Session-Id", session}, {"Authorization", "Bearer token-1"}});
    ASSERT_TRUE(tool);
    EXPECT_EQ(json::parse(tool->body)["result"]["isError"], false);
    const auto notification = post(json{{"jsonrpc", "2.0"}, {"method", "notifications/initialized"}},
        {{"Mcp-Session-Id", session}, {"Authorization", "Bearer token-1"}});
    EXPECT_EQ(notification->status, 202);
    const auto malformed = client_->Post("/mcp", {{"Mcp-Session-Id", session}, {"Authorization", "Bearer token-1"}}, "{", "application/json");
    EXPECT_EQ(malformed->status, 400);
    EXPECT_EQ(json::parse(malformed->body)["error"]["code"], JsonRpc::parseError);
    EXPECT_EQ(client_->Get("/mcp", {{"Authorization", "Bearer token-1"}})->status, 405);
    EXPECT_EQ(client_->Delete("/mcp", {{"Mcp-Session-Id", session}, {"Authorization", "Bearer token-1"}})->status, 200);
    EXPECT_EQ(post(ping, {{"Mcp-Session-Id", session}, {"Authorization", "Bearer token-1"}})->status, 404);
}

TEST_F(HttpTransportTest, ASecondServerCannotShareThePort)
{
    ScriptedToolCaller caller;
    HttpTransport second{caller, "token-2"};
    EXPECT_EQ(second.bind("127.0.0.1", port_), -1);
}

TEST_F(HttpTransportTest, StreamsProgressBeforeTheAnswerWhenAsked)
{
    const std::string session = initialize();
    caller_.holdUntilCancelled = true;
    std::string body;
    httplib::Client caller("127.0.0.1", port_);
    caller.set_read_timeout(10, 0);
    std::thread call([&] {
        const auto result
            = post(json{{"jsonrpc", "2.0"}, {"id", 9}, {"method", "tools/call"},
                       {"params", {{"name", "launch_app"}, {"arguments", {{"app", "mousepad"}}}, {"_meta", {{"progressToken", "p"}}}}}},
                {{"Mcp-Session-Id", session}, {"Authorization", "Bearer token-1"}}, &caller);
        if (result) {
            body = result->body;
            EXPECT_EQ(result->get_header_value("Content-Type"), "text/event-stream");
        }
    });
    caller_.waitUntilStarted();
    const auto cancel = post(json{{"jsonrpc", "2.0"}, {"method", "notifications/cancelled"}, {"params", {{"requestId", 9}}}},
        {{"Mcp-Session-Id", session}, {"Authorization", "Bearer token-1"}});
    EXPECT_EQ(cancel->status, 202);
    call.join();
    EXPECT_EQ(body.rfind("event: message\ndata: {", 0), 0u) << body;
    EXPECT_NE(body.find("\"progressToken\":\"p\""), std::string::npos);
}

} // namespace
} // namespace orvane::mcp
