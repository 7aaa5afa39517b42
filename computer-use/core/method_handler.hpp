#pragma once
// The object that runs request methods (the provider). handle() returns a JSON result or
// throws ProviderError; it is always called with the provider lock held.

#include "json_value.hpp"

#include <nlohmann/json.hpp>
#include <string>

namespace orvane {

class MethodHandler {
public:
    virtual ~MethodHandler() = default;
    virtual nlohmann::json handle(const std::string& method, const JSONParams& params) = 0;
};

} // namespace orvane
