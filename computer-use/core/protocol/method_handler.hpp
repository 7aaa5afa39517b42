#pragma once
// The object that runs request methods (the provider). handle() returns a JSON result or
// throws ProviderError. It is called with the provider lock held, so those calls never run
// concurrently, except for the methods runsWithoutLock() names: they read nothing another
// handler changes and only ask services that are safe on any thread, so they are answered while
// another request holds the lock (waiting for an application that does not answer, say).

#include "core/protocol/json_value.hpp"

#include <nlohmann/json.hpp>
#include <string>

namespace orvane {

class MethodHandler {
public:
    virtual ~MethodHandler() = default;
    virtual nlohmann::json handle(const std::string& method, const JSONParams& params) = 0;
    // Whether handle() may run this method without the provider lock; never changes for a method.
    virtual bool runsWithoutLock(const std::string& method) const
    {
        (void)method;
        return false;
    }
};

} // namespace orvane
