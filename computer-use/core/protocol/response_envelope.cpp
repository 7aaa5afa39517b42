#include "core/protocol/response_envelope.hpp"

namespace orvane::ResponseEnvelope {

nlohmann::json success(nlohmann::json id, nlohmann::json result)
{
    return {{"id", std::move(id)}, {"ok", true}, {"result", std::move(result)}};
}

nlohmann::json failure(nlohmann::json id, const ProviderError& error)
{
    nlohmann::json body = {{"code", error.code()}, {"message", error.message()}};
    if (!error.details().empty())
        body["details"] = error.details();
    return {{"id", std::move(id)}, {"ok", false}, {"error", std::move(body)}};
}

std::optional<std::string> encodeLine(const nlohmann::json& answer)
{
    if (!answer.is_object())
        return std::nullopt;
    try {
        auto line = answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        line.push_back('\n');
        return line;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

} // namespace orvane::ResponseEnvelope
