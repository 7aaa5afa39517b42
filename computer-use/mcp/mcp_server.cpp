#include "mcp_server.hpp"

#include "device_tool_results.hpp"
#include "json_schema_check.hpp"
#include "mcp_protocol_version.hpp"
#include "mcp_tool_results.hpp"
#include "mcp_tool_table.hpp"

#include <algorithm>
#include <iostream>

namespace orvane::mcp {

namespace {

using nlohmann::json;

constexpr const char* serverName = "computer-use";
constexpr const char* serverVersion = "2.0.0";

constexpr const char* instructions
    = "Operate the applications of this Linux desktop. Start with list_apps or get_app_state {\"app\": NAME}: it answers "
      "with the window's accessibility tree, one indexed line per element. Act with click, type_text, press_key, hotkey, "
      "paste_text, scroll, drag, set_value, select_text and perform_secondary_action on those indexes; each action answers "
      "with how it was delivered, whether its effect was confirmed, and the tree after it (use the new indexes). An error "
      "result starts with a code, such as stale_element_token (observe again) or app_blocked (password managers are never "
      "touched). Screenshots come only with includeScreenshot. To read less: find_elements lists only the elements a query "
      "matches, treeDiff answers with only the lines that changed, maxTreeChars cuts a long tree, wait_for waits for a change "
      "instead of observing again, batch_actions runs several known steps in one call, zoom_window shows a small region "
      "enlarged. A device (a separate display driven by touches, such as a phone screen) is operated with the device_ tools: "
      "device_attach first, then device_screenshot, device_accessibility_tree, device_tap, device_swipe, device_type and "
      "device_button.";

std::string idKey(const json& id)
{
    return id.dump();
}

} // namespace

McpServer::McpServer(ToolCaller& caller, ToolCaller* deviceCaller) : caller_(caller), deviceCaller_(deviceCaller) {}

bool McpServer::waitsOnProvider(const JsonRpc::Message& message)
{
    if (message.kind != JsonRpc::MessageKind::Request || message.method != "tools/call")
        return false;
    const auto name = message.params.find("name");
    const McpTool* tool = name != message.params.end() && name->is_string() ? McpToolTable::find(name->get<std::string>()) : nullptr;
    if (!tool)
        return false;
    const json arguments = message.params.value("arguments", json::object());
    return arguments.is_object() && !JsonSchemaCheck::firstViolation(tool->inputSchema, arguments);
}

std::string McpServer::protocolVersion() const
{
    std::lock_guard lock(mutex_);
    return protocolVersion_;
}

void McpServer::cancelAll()
{
    std::lock_guard lock(mutex_);
    closing_ = true;
    for (auto& [id, signal] : running_)
        signal->fire();
}

std::optional<nlohmann::json> McpServer::handle(const JsonRpc::Message& message, const Notify& notify)
{
    try {
        return dispatch(message, notify);
    } catch (const std::exception& error) {
        std::cerr << "computer-use mcp: " << message.method << " failed inside the server: " << error.what() << "\n";
        if (message.kind != JsonRpc::MessageKind::Request)
            return std::nullopt;
        return JsonRpc::error(message.id, JsonRpc::internalError, std::string("Internal error: ") + error.what());
    }
}

std::optional<nlohmann::json> McpServer::dispatch(const JsonRpc::Message& message, const Notify& notify)
{
    if (message.kind == JsonRpc::MessageKind::Response)
        return std::nullopt;
    if (message.kind == JsonRpc::MessageKind::Notification) {
        if (message.method == "notifications/cancelled")
            cancel(message.params);
        // notifications/initialized and any other notification need no answer.
        return std::nullopt;
    }
    if (message.method == "initialize")
        return initialize(message);
    if (message.method == "ping")
        return JsonRpc::result(message.id, json::object());
    if (message.method == "tools/list") {
        json tools = json::array();
        for (const auto& tool : McpToolTable::tools())
            tools.push_back(McpToolTable::listEntry(tool));
        return JsonRpc::result(message.id, {{"tools", tools}});
    }
    if (message.method == "tools/call")
        return callTool(message, notify);
    return JsonRpc::error(message.id, JsonRpc::methodNotFound, "Method not found: " + message.method);
}

nlohmann::json McpServer::initialize(const JsonRpc::Message& message)
{
    const auto requested = message.params.find("protocolVersion");
    if (requested == message.params.end() || !requested->is_string())
        return JsonRpc::error(message.id, JsonRpc::invalidParams, "Invalid params: initialize needs protocolVersion");
    const std::string version = McpProtocolVersion::negotiated(requested->get<std::string>());
    {
        std::lock_guard lock(mutex_);
        protocolVersion_ = version;
    }
    return JsonRpc::result(message.id,
        {
            {"protocolVersion", version},
            {"capabilities", {{"tools", {{"listChanged", false}}}}},
            {"serverInfo", {{"name", serverName}, {"title", "Computer use (Linux desktop)"}, {"version", serverVersion}}},
            {"instructions", instructions},
        });
}

std::optional<nlohmann::json> McpServer::callTool(const JsonRpc::Message& message, const Notify& notify)
{
    const auto name = message.params.find("name");
    if (name == message.params.end() || !name->is_string())
        return JsonRpc::error(message.id, JsonRpc::invalidParams, "Invalid params: tools/call needs the tool's name");
    const McpTool* tool = McpToolTable::find(name->get<std::string>());
    if (!tool)
        return JsonRpc::error(message.id, JsonRpc::invalidParams, "Unknown tool: " + name->get<std::string>());
    json arguments = message.params.value("arguments", json::object());
    if (!arguments.is_object())
        return JsonRpc::error(message.id, JsonRpc::invalidParams, "Invalid params: arguments must be an object");
    if (const auto violation = JsonSchemaCheck::firstViolation(tool->inputSchema, arguments))
        return JsonRpc::result(message.id, McpToolResults::errorResult("invalid_argument: " + *violation + " (" + tool->name + ")"));

    CallControl control;
    control.cancel = std::make_shared<CancelSignal>();
    const std::string key = idKey(message.id);
    {
        std::lock_guard lock(mutex_);
        if (closing_)
            return std::nullopt;
        if (running_.contains(key))
            return JsonRpc::error(message.id, JsonRpc::invalidRequest, "Invalid Request: request id " + key + " is already in use");
        if (const auto early = std::find(cancelledBeforeStart_.begin(), cancelledBeforeStart_.end(), key);
            early != cancelledBeforeStart_.end()) {
            cancelledBeforeStart_.erase(early);
            return std::nullopt;
        }
        running_[key] = control.cancel;
    }
    const json meta = message.params.value("_meta", json::object());
    if (meta.is_object() && meta.contains("progressToken") && notify) {
        const json& token = meta["progressToken"];
        const std::string waitedFor = tool->target == ToolTarget::DeviceHelper ? "the device helper" : "the provider";
        control.progress = [notify, token, toolName = tool->name, waitedFor](std::chrono::milliseconds waited) {
            const double seconds = static_cast<double>(waited.count()) / 1000.0;
            notify(JsonRpc::notification("notifications/progress",
                {{"progressToken", token}, {"progress", seconds},
                    {"message", toolName + ": waiting for " + waitedFor + ", " + std::to_string(waited.count() / 1000) + " s"}}));
        };
    }
    // The call leaves the table of running calls however it ends.
    struct Unregister {
        McpServer& server;
        const std::string& key;
        ~Unregister()
        {
            std::lock_guard lock(server.mutex_);
            server.running_.erase(key);
        }
    };
    const auto request = McpToolTable::providerRequest(*tool, arguments);
    const bool toDevice = request.target == ToolTarget::DeviceHelper;
    CallAnswer answer;
    {
        const Unregister unregister{*this, key};
        if (!toDevice)
            answer = caller_.call(request, control);
        else if (deviceCaller_)
            answer = deviceCaller_->call(request, control);
        else
            answer.failure = "device_helper_unavailable: this server has no device helper";
    }
    if (answer.cancelled || control.cancel->fired())
        return std::nullopt;
    json result = !answer.envelope ? McpToolResults::errorResult(answer.failure)
        : toDevice                 ? DeviceToolResults::fromHelperAnswer(*tool, *answer.envelope)
                                   : McpToolResults::fromProviderAnswer(*tool, request.method, *answer.envelope);
    if (answer.notice)
        result = McpToolResults::withNotice(std::move(result), "Note: " + *answer.notice);
    return JsonRpc::result(message.id, std::move(result));
}

void McpServer::cancel(const nlohmann::json& params)
{
    const auto id = params.find("requestId");
    if (id == params.end())
        return;
    std::lock_guard lock(mutex_);
    const std::string key = idKey(*id);
    if (auto running = running_.find(key); running != running_.end()) {
        running->second->fire();
        return;
    }
    cancelledBeforeStart_.push_back(key);
    if (cancelledBeforeStart_.size() > cancelledBeforeStartLimit)
        cancelledBeforeStart_.pop_front();
}

} // namespace orvane::mcp
