#pragma once
// JsonRpc reads one JSON-RPC 2.0 message (a line of the stdio transport, a body of the HTTP
// transport) and builds the answers. It tells requests, notifications and responses apart and
// turns what is not a message into the error answer JSON-RPC defines for it. Pure functions.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace orvane::mcp::JsonRpc {

inline constexpr int parseError = -32700;
inline constexpr int invalidRequest = -32600;
inline constexpr int methodNotFound = -32601;
inline constexpr int invalidParams = -32602;
inline constexpr int internalError = -32603;

enum class MessageKind { Request, Notification, Response };

struct Message {
    MessageKind kind = MessageKind::Request;
    nlohmann::json id;     // requests and responses
    std::string method;    // requests and notifications
    nlohmann::json params; // an object (empty when absent)
};

// The error answer to send instead (id null unless the message's id could be read).
struct Rejection {
    nlohmann::json answer;
};

std::variant<Message, Rejection> read(std::string_view text);
std::variant<Message, Rejection> fromJson(const nlohmann::json& value);

nlohmann::json result(const nlohmann::json& id, nlohmann::json value);
nlohmann::json error(const nlohmann::json& id, int code, const std::string& message);
nlohmann::json notification(const std::string& method, nlohmann::json params);

// The compact line of a message: never a raw newline inside, invalid UTF-8 replaced.
std::string line(const nlohmann::json& message);

} // namespace orvane::mcp::JsonRpc
