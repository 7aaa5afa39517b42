#include "core/apps/unresponsive_application.hpp"

#include <string>

namespace orvane::UnresponsiveApplication {

std::optional<ProviderError> errorFor(ApplicationResponse response, const AppDescriptor& app)
{
    const std::string named = "app '" + app.name + "' (pid " + std::to_string(app.pid) + ")";
    switch (response) {
    case ApplicationResponse::answering:
        return std::nullopt;
    case ApplicationResponse::stopped:
        return ProviderError::coded("app_not_responding",
            named + " is stopped and does not respond; continue it (kill -CONT " + std::to_string(app.pid) + "), then retry.");
    case ApplicationResponse::unanswered:
        break;
    }
    return ProviderError::coded("app_not_responding",
        named
            + " does not respond: its accessibility requests went unanswered, so it is busy or hung. Wait until it responds, "
              "then retry; an application that stays hung can be ended with kill-app --force.");
}

void reject(AccessibilityService& accessibility, const AppDescriptor& app)
{
    if (auto error = errorFor(accessibility.applicationResponse(app.pid), app))
        throw std::move(*error);
}

} // namespace orvane::UnresponsiveApplication
