#pragma once
// McpToolTable is the one table of the MCP server's tools: for each tool its name, the words a
// model reads to choose it, its input schema (the provider's parameter readers as JSON Schema:
// required keys, types, ranges, choices), its output schema where the answer is structured, its
// annotations, and the provider method or device helper command it calls. tools/list, argument checking, the mapping to
// provider requests and the tools page (docs/mcp-tools.md) all read this table. Pure data and functions.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace orvane::mcp {

// How a provider answer becomes a tool result (McpToolResults).
enum class ResultShape {
    Observation,  // a getAppState answer: tree text, element records, an optional screenshot
    Action,       // an action answer: the outcome, then the observation after it
    Data,         // a plain JSON answer (lists, app and window methods)
    DesktopState, // desktopState: JSON with an optional PNG of the display
    WindowImage,  // captureWindow*: {"data": base64} as image content
    Find,         // find: the matches' tree lines, their records
    Wait,         // waitFor: the summary of the wait, then the observation in which it held
    Batch,        // batch: each step's outcome, then the observation after them
    Zoom,         // zoom: a PNG region of a window as image content, its size as data
    DeviceReply,  // a device helper answer: its message as text, the rest as data
    DeviceImage,  // capture_still: the frame's JPEG as image content, its size as data
    DeviceTree,   // ax_tree: one text line per element, the nodes as data
};

// Who runs a tool's calls: the provider, or the device helper (computer-use's device tools).
enum class ToolTarget {
    Provider,
    DeviceHelper,
};

struct ToolAnnotations {
    bool readOnly = false;
    bool destructive = false;
    bool idempotent = false;
    bool openWorld = false;
};

struct McpTool {
    std::string name;   // "get_app_state"
    std::string title;  // "Observe an application"
    std::string method; // "getAppState"; a device tool's helper command ("touch")
    ToolTarget target = ToolTarget::Provider;
    // Parameters a device tool always sends with its command ({"phase": "swipe"}).
    nlohmann::json fixedParams = nlohmann::json::object();
    std::string description;
    nlohmann::json inputSchema;
    std::optional<nlohmann::json> outputSchema;
    ToolAnnotations annotations;
    ResultShape shape = ResultShape::Data;
    // The call can wait for seconds (launching, recognising text): progress is reported.
    bool longWait = false;
    // Arguments the provider accepts for this tool, as a model would send them.
    nlohmann::json example;
};

// A provider request: the method and its params; for a device tool, the helper's command and
// its parameters.
struct ProviderRequest {
    std::string method;
    nlohmann::json params;
    // An observation changes nothing, so it may be sent again to a new provider when the one
    // it went to ended before answering.
    bool repeatable = false;
    ToolTarget target = ToolTarget::Provider;
};

namespace McpToolTable {

const std::vector<McpTool>& tools();
const McpTool* find(const std::string& name);

// The tools/list entry of one tool.
nlohmann::json listEntry(const McpTool& tool);

// The provider request of a call whose arguments passed the schema. Screenshots are left out
// unless the call asks for one; "format" of capture_window chooses the method.
ProviderRequest providerRequest(const McpTool& tool, const nlohmann::json& arguments);

// The tools page's generated section: one entry per tool with its description, arguments and hints.
std::string markdown();

} // namespace McpToolTable

} // namespace orvane::mcp
