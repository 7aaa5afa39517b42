#pragma once
// McpCommand is the `computer-use mcp` verb: the MCP server on standard input and output, or
// with --http HOST:PORT on Streamable HTTP; --tools-markdown prints the generated section of
// the tools page (docs/mcp-tools.md); --device-helper PATH names the device helper the device tools start. It owns the
// provider session and the device helper for as long as it serves.

#include "client/provider_session.hpp"

#include <string>
#include <vector>

namespace orvane::mcp::McpCommand {

inline constexpr const char* usage = "mcp [--http HOST:PORT [--token-file FILE]] [--device-helper PATH] | mcp --tools-markdown";

// Throws client::UsageError for a bad command line; otherwise the exit status.
int run(const std::vector<std::string>& arguments, const client::ProviderSessionOptions& options);

} // namespace orvane::mcp::McpCommand
