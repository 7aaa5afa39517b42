#include "provider.hpp"

#include "core/handshake.hpp"
#include "core/provider_error.hpp"

namespace orvane {

Provider::Provider(ProviderEnvironment environment)
    : environment_(std::move(environment))
{
    if (environment_.workspace)
        apps_.emplace(*environment_.workspace, environment_.selfPid);
    methods_.emplace("handshake", [this](const JSONParams&) { return Handshake::capabilityDescription(environment_.platform); });
    methods_.emplace("listApps", [this](const JSONParams&) { return apps().listAppsAnswer(); });
}

AppInventory& Provider::apps()
{
    if (!apps_)
        throw ProviderError::coded("accessibility_error", "the application list is not available on this build");
    return *apps_;
}

DeliveryMode Provider::deliveryMode(const JSONParams& params)
{
    return deliveryModeParameter(params);
}

nlohmann::json Provider::handle(const std::string& method, const JSONParams& params)
{
    auto handler = methods_.find(method);
    if (handler == methods_.end())
        throw ProviderError::coded("invalid_argument", "unknown method '" + method + "'");
    return handler->second(params);
}

} // namespace orvane
