#pragma once
// StdioTransport serves one McpServer on a pair of descriptors: newline-delimited JSON-RPC in,
// newline-delimited JSON-RPC out and nothing else. The reading thread answers everything but
// tool calls itself; tool calls wait in a bounded queue for one worker thread, so a ping or a
// cancellation is read while a call waits on the provider. End of input gives up the calls in
// progress and returns once the worker has stopped.

#include "mcp_server.hpp"

#include <cstddef>

namespace orvane::mcp {

class StdioTransport {
public:
    // Longer messages are refused (the provider's own line limit).
    static constexpr std::size_t maxMessageBytes = 16777216;
    // Tool calls waiting for the worker beyond the one it runs.
    static constexpr std::size_t maxQueuedCalls = 16;

    StdioTransport(McpServer& server, int input, int output);

    // Serves until end of input (or a read error). Returns 0.
    int run();

private:
    void write(const nlohmann::json& message);

    McpServer& server_;
    int input_;
    int output_;
    std::mutex writeMutex_;
    bool outputBroken_ = false;
};

} // namespace orvane::mcp
