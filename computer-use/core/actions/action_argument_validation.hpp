#pragma once
// Pure validators of action arguments. Each returns its value or an
// ActionArgumentValidationError whose message the handler throws as "invalid_argument".

#include "core/protocol/json_value.hpp"
#include "platform/mouse_button.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace orvane {

struct ActionArgumentValidationError {
    std::string message;
    bool operator==(const ActionArgumentValidationError&) const = default;
};

template <typename Value> using Validated = std::variant<Value, ActionArgumentValidationError>;

std::string rawValue(MouseButtonSelection button);
// No accessibility action corresponds to a middle click.
bool hasAccessibilityAction(MouseButtonSelection button);

enum class DeliveryMode { automatic, background, foreground };
std::string rawValue(DeliveryMode mode);
// Exact, case-sensitive construction from "auto", "background" or "foreground".
std::optional<DeliveryMode> deliveryModeFromRawValue(const std::string& raw);

namespace ActionArgumentValidation {

Validated<std::int64_t> positiveInteger(std::optional<double> value, std::int64_t defaultValue, const std::string& name);
Validated<double> positiveNumber(std::optional<double> value, double defaultValue, const std::string& name);
Validated<MouseButtonSelection> mouseButton(const std::optional<std::string>& raw);
Validated<std::string> scrollDirection(const std::string& raw);
Validated<DeliveryMode> deliveryMode(const std::optional<std::string>& raw);

} // namespace ActionArgumentValidation

// Unwraps a validated value or throws its message as "invalid_argument".
template <typename Value> Value validatedOrThrow(Validated<Value> validated);

// The "delivery" parameter, defaulting to auto.
DeliveryMode deliveryModeParameter(const JSONParams& params);

} // namespace orvane

#include "core/protocol/provider_error.hpp"

namespace orvane {

template <typename Value> Value validatedOrThrow(Validated<Value> validated)
{
    if (auto* error = std::get_if<ActionArgumentValidationError>(&validated))
        throw ProviderError::coded("invalid_argument", error->message);
    return std::get<Value>(std::move(validated));
}

} // namespace orvane
