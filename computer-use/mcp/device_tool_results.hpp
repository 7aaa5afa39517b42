#pragma once
// DeviceToolResults turns a device helper answer ({"ok":true,"message":…} and the command's
// keys, or {"ok":false,"message":…,"fallback_reason":…}) into an MCP tool result: a capture's
// JPEG as image content, the accessibility nodes as one text line each, any other answer as its
// message; the answer's other keys as structuredContent. A failure becomes a result with
// isError carrying the helper's message. Pure functions.

#include "mcp_tool_table.hpp"

#include <nlohmann/json.hpp>
#include <string>

namespace orvane::mcp::DeviceToolResults {

nlohmann::json fromHelperAnswer(const McpTool& tool, const nlohmann::json& answer);

// One node of an "ax_tree" answer as a text line: "3 button \"OK\" (10, 20, 80×30)".
std::string nodeLine(const nlohmann::json& node);

} // namespace orvane::mcp::DeviceToolResults
