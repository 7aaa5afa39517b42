#pragma once
// Provider executes request methods. One exists per process; every call to handle() is
// made with the provider lock held, so handlers never run concurrently.

#include "core/json_value.hpp"
#include "core/method_handler.hpp"

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

namespace orvane {

// What the provider needs to know about the machine it runs on.
struct ProviderEnvironment {
    // The platform the provider really runs on, as named in answers ("linux").
    std::string platform;
};

class Provider final : public MethodHandler {
public:
    explicit Provider(ProviderEnvironment environment);

    nlohmann::json handle(const std::string& method, const JSONParams& params) override;

private:
    using Handler = std::function<nlohmann::json(const JSONParams&)>;

    ProviderEnvironment environment_;
    std::map<std::string, Handler, std::less<>> methods_;
};

} // namespace orvane
