#pragma once
// McpToolResults turns a provider answer envelope into an MCP tool result: the tree text and a
// readable summary as text content, a screenshot or window image as image content, element
// records and outcomes as structuredContent (the screenshot's bytes and the tree text are left
// out of it, as they already stand in the content), and an error answer as a result with
// isError whose text starts with the provider's code ("app_blocked: ..."). Pure functions.

#include "mcp_tool_table.hpp"

#include <nlohmann/json.hpp>
#include <string>

namespace orvane::mcp::McpToolResults {

// `envelope` is the provider's whole answer ({"ok":true,"result":…} or {"ok":false,"error":…})
// to a request of `method`.
nlohmann::json fromProviderAnswer(const McpTool& tool, const std::string& method, const nlohmann::json& envelope);

// A tool result with isError and one text: arguments that failed the schema, an unknown tool,
// a provider that could not be reached.
nlohmann::json errorResult(const std::string& text);

// Adds a sentence in front of a result's text (the provider was restarted before this call).
nlohmann::json withNotice(nlohmann::json result, const std::string& notice);

} // namespace orvane::mcp::McpToolResults
