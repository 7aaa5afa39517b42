#pragma once
// McpServer is the Model Context Protocol over any transport: initialize with version
// negotiation, ping, tools/list, tools/call (arguments checked against the tool's schema, then
// the provider request through a ToolCaller, or a device tool's command through the device
// helper's ToolCaller), notifications/initialized and
// notifications/cancelled. Transports hand it parsed messages and write what it returns.
//
// Thread-safe: a transport may run a tool call on one thread while another thread hands in the
// cancellation of that call, pings or lists tools.

#include "json_rpc.hpp"
#include "tool_caller.hpp"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace orvane::mcp {

class McpServer {
public:
    // Sends a notification that belongs to the request being handled (progress).
    using Notify = std::function<void(const nlohmann::json& notification)>;

    // `deviceCaller` runs the device tools; without one they answer that no helper is there.
    explicit McpServer(ToolCaller& caller, ToolCaller* deviceCaller = nullptr);

    // The answer to a request; absent for notifications, responses and cancelled calls. Never
    // throws: a failure inside becomes an internal error answer.
    std::optional<nlohmann::json> handle(const JsonRpc::Message& message, const Notify& notify);

    // Whether handling the message may wait on the provider (the transport runs it aside): a
    // tools/call of a known tool whose arguments pass its schema. Every other message is
    // answered at once.
    static bool waitsOnProvider(const JsonRpc::Message& message);

    // The revision agreed at initialize, or empty before it.
    std::string protocolVersion() const;

    // Gives up every call in progress and refuses new ones (the transport is closing).
    void cancelAll();

private:
    std::optional<nlohmann::json> dispatch(const JsonRpc::Message& message, const Notify& notify);
    nlohmann::json initialize(const JsonRpc::Message& message);
    std::optional<nlohmann::json> callTool(const JsonRpc::Message& message, const Notify& notify);
    void cancel(const nlohmann::json& params);

    ToolCaller& caller_;
    ToolCaller* deviceCaller_;
    mutable std::mutex mutex_;
    std::string protocolVersion_;
    bool closing_ = false;
    // Calls in progress by the text of their request id.
    std::map<std::string, std::shared_ptr<CancelSignal>> running_;
    // Cancellations of calls that had not started (waiting in a transport's queue), oldest
    // first, at most cancelledBeforeStartLimit.
    std::deque<std::string> cancelledBeforeStart_;
    static constexpr std::size_t cancelledBeforeStartLimit = 64;
};

} // namespace orvane::mcp
