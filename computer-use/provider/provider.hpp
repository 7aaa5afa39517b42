#pragma once
// Provider executes request methods. One exists per process; every call to handle() is
// made with the provider lock held, so handlers never run concurrently.

#include "core/action_argument_validation.hpp"
#include "core/app_inventory.hpp"
#include "core/json_value.hpp"
#include "core/method_handler.hpp"
#include "platform/accessibility_service.hpp"
#include "platform/workspace.hpp"

#include <functional>
#include <map>
#include <optional>
#include <nlohmann/json.hpp>
#include <string>

namespace orvane {

// What the provider needs to know about the machine it runs on.
struct ProviderEnvironment {
    // The platform the provider really runs on, as named in answers ("linux").
    std::string platform;
    // The desktop's platform services; owned by the caller and outliving the provider.
    Workspace* workspace = nullptr;
    AccessibilityService* accessibility = nullptr;
    // This process's id, which self-control protection refuses to control.
    std::int32_t selfPid = 0;
};

class Provider final : public MethodHandler {
public:
    explicit Provider(ProviderEnvironment environment);

    nlohmann::json handle(const std::string& method, const JSONParams& params) override;

    // The "delivery" parameter of an action, auto when absent; throws "invalid_argument".
    static DeliveryMode deliveryMode(const JSONParams& params);

private:
    using Handler = std::function<nlohmann::json(const JSONParams&)>;

    AppInventory& apps();

    ProviderEnvironment environment_;
    std::optional<AppInventory> apps_;
    std::map<std::string, Handler, std::less<>> methods_;
};

} // namespace orvane
