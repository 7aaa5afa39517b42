#include "json_rpc.hpp"

#include <cmath>

namespace orvane::mcp::JsonRpc {

namespace {

using nlohmann::json;

bool isValidId(const json& id)
{
    return id.is_string() || id.is_number_integer() || (id.is_number_float() && std::isfinite(id.get<double>()));
}

} // namespace

std::variant<Message, Rejection> read(std::string_view text)
{
    json value = json::parse(text.begin(), text.end(), nullptr, false);
    if (value.is_discarded())
        return Rejection{error(nullptr, parseError, "Parse error: the message is not JSON")};
    return fromJson(value);
}

std::variant<Message, Rejection> fromJson(const nlohmann::json& value)
{
    if (value.is_array())
        return Rejection{error(nullptr, invalidRequest, "Invalid Request: batches are not supported")};
    if (!value.is_object())
        return Rejection{error(nullptr, invalidRequest, "Invalid Request: a message is a JSON object")};
    const auto id = value.find("id");
    const bool hasId = id != value.end();
    if (hasId && !isValidId(*id))
        return Rejection{error(nullptr, invalidRequest, "Invalid Request: id must be a string or a number")};
    const json answerId = hasId ? *id : json(nullptr);
    if (value.value("jsonrpc", json()) != "2.0")
        return Rejection{error(answerId, invalidRequest, "Invalid Request: jsonrpc must be \"2.0\"")};
    Message message;
    message.id = answerId;
    message.params = json::object();
    const auto method = value.find("method");
    if (method == value.end()) {
        if (hasId && (value.contains("result") || value.contains("error"))) {
            message.kind = MessageKind::Response;
            return message;
        }
        return Rejection{error(answerId, invalidRequest, "Invalid Request: a request needs a method")};
    }
    if (!method->is_string())
        return Rejection{error(answerId, invalidRequest, "Invalid Request: method must be a string")};
    message.method = method->get<std::string>();
    message.kind = hasId ? MessageKind::Request : MessageKind::Notification;
    if (const auto params = value.find("params"); params != value.end()) {
        if (!params->is_object())
            return Rejection{error(answerId, invalidParams, "Invalid params: params must be an object")};
        message.params = *params;
    }
    return message;
}

nlohmann::json result(const nlohmann::json& id, nlohmann::json value)
{
    return {{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(value)}};
}

nlohmann::json error(const nlohmann::json& id, int code, const std::string& message)
{
    return {{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}};
}

nlohmann::json notification(const std::string& method, nlohmann::json params)
{
    return {{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}};
}

std::string line(const nlohmann::json& message)
{
    return message.dump(-1, ' ', false, json::error_handler_t::replace);
}

} // namespace orvane::mcp::JsonRpc
