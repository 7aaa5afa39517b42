#pragma once
// UnresponsiveApplication turns what the accessibility service saw of an application that left
// its calls unanswered into the answer the agent gets: "app_not_responding", naming the
// application and what to do. An observation stops at the first sign instead of waiting out its
// retries and recovery, each of which the application would leave unanswered too. Pure apart
// from the one question to the service, which asks the application nothing.

#include "core/apps/app_descriptor.hpp"
#include "platform/accessibility_service.hpp"
#include "core/protocol/provider_error.hpp"

#include <optional>

namespace orvane::UnresponsiveApplication {

// The error for an application that does not respond; nothing for one that answers.
std::optional<ProviderError> errorFor(ApplicationResponse response, const AppDescriptor& app);

// Throws the error of errorFor() when the service says the application does not respond.
void reject(AccessibilityService& accessibility, const AppDescriptor& app);

} // namespace orvane::UnresponsiveApplication
