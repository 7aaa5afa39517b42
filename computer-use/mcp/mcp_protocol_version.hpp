#pragma once
// McpProtocolVersion: the protocol revisions this server speaks and the choice made at
// initialize: the client's revision when it is one of them, else the newest. Pure functions.

#include <array>
#include <string>
#include <string_view>

namespace orvane::mcp::McpProtocolVersion {

// Newest first.
inline constexpr std::array<std::string_view, 4> supported = {"2025-11-25", "2025-06-18", "2025-03-26", "2024-11-05"};

bool isSupported(std::string_view version);
std::string negotiated(std::string_view requested);

} // namespace orvane::mcp::McpProtocolVersion
