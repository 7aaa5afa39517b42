// Fuzzes what the MCP server does with a message from its client: JSON-RPC reading, the
// protocol's methods, the schema check of a tool call's arguments and the tool result built from
// an answer; and, with the same bytes read as a provider answer, the result of every tool. Every
// answer must be one JSON line.

#include "mcp/json_rpc.hpp"
#include "mcp/mcp_server.hpp"
#include "mcp/mcp_tool_results.hpp"
#include "mcp/mcp_tool_table.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

// Answers every call with a fixed observation.
class FixedToolCaller : public orvane::mcp::ToolCaller {
public:
    orvane::mcp::CallAnswer call(const orvane::mcp::ProviderRequest&, const orvane::mcp::CallControl&) override
    {
        orvane::mcp::CallAnswer answer;
        answer.envelope = nlohmann::json::parse(
            R"({"id":1,"ok":true,"result":{"snapshot":{"id":"a","app":{"name":"x","pid":1},"window":{"id":2},"treeText":"0 window"},"elements":[]}})");
        return answer;
    }
};

void checkLine(const nlohmann::json& message)
{
    const auto line = orvane::mcp::JsonRpc::line(message);
    if (line.find('\n') != std::string::npos || !nlohmann::json::accept(line))
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace orvane::mcp;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    static FixedToolCaller caller;
    McpServer server(caller);
    auto read = JsonRpc::read(input);
    if (auto* rejection = std::get_if<JsonRpc::Rejection>(&read)) {
        checkLine(rejection->answer);
    } else if (auto answer
        = server.handle(std::get<JsonRpc::Message>(read), [](const nlohmann::json& notification) { checkLine(notification); })) {
        checkLine(*answer);
    }
    const auto envelope = nlohmann::json::parse(input.begin(), input.end(), nullptr, false);
    if (!envelope.is_discarded()) {
        for (const auto& tool : McpToolTable::tools())
            checkLine(McpToolResults::fromProviderAnswer(tool, tool.method, envelope));
    }
    return 0;
}
