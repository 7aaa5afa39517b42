#include "provider.hpp"

#include "core/handshake.hpp"
#include "core/provider_error.hpp"

namespace orvane {

Provider::Provider(ProviderEnvironment environment)
    : environment_(std::move(environment))
{
    methods_.emplace("handshake", [this](const JSONParams&) { return Handshake::capabilityDescription(environment_.platform); });
}

nlohmann::json Provider::handle(const std::string& method, const JSONParams& params)
{
    auto handler = methods_.find(method);
    if (handler == methods_.end())
        throw ProviderError::coded("invalid_argument", "unknown method '" + method + "'");
    return handler->second(params);
}

} // namespace orvane
