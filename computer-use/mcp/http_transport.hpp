#pragma once
// HttpTransport serves MCP's Streamable HTTP transport on one loopback address with
// cpp-httplib: POST /mcp carries one JSON-RPC message (answered as application/json, or as a
// text/event-stream of progress notifications and the answer when a tool call asks for
// progress and the client accepts a stream), DELETE /mcp ends a session, GET /mcp is 405 (this
// server starts no stream of its own). Every request must carry the bearer token and an Origin
// that is absent or loopback; initialize opens a session named by MCP-Session-Id, which later
// requests must send back, with an MCP-Protocol-Version this server speaks.
//
// Each MCP session has its own McpServer; all of them share the one ToolCaller (the provider)
// and the device helper's, when there is one.
// Requests run on cpp-httplib's worker threads; `stop` may be called from any thread.

#include "tool_caller.hpp"

#include <cstddef>
#include <memory>
#include <string>

namespace orvane::mcp {

class HttpTransport {
public:
    static constexpr std::size_t maxMessageBytes = 16777216;
    static constexpr std::size_t maxSessions = 64;

    HttpTransport(ToolCaller& caller, std::string token, ToolCaller* deviceCaller = nullptr);
    ~HttpTransport();

    // Binds HOST:PORT (port 0 picks one); the bound port, or -1.
    int bind(const std::string& host, int port);
    // Serves until `stop`; false when serving failed.
    bool serve();
    void stop();

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace orvane::mcp
