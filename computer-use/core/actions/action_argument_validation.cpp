#include "core/actions/action_argument_validation.hpp"

#include "core/protocol/parameter_readers.hpp"
#include "core/support/text_trimming.hpp"

#include <cmath>

namespace orvane {

std::string rawValue(MouseButtonSelection button)
{
    switch (button) {
    case MouseButtonSelection::left:
        return "left";
    case MouseButtonSelection::right:
        return "right";
    case MouseButtonSelection::middle:
        return "middle";
    }
    return "left";
}

bool hasAccessibilityAction(MouseButtonSelection button)
{
    return button != MouseButtonSelection::middle;
}

std::string rawValue(DeliveryMode mode)
{
    switch (mode) {
    case DeliveryMode::automatic:
        return "auto";
    case DeliveryMode::background:
        return "background";
    case DeliveryMode::foreground:
        return "foreground";
    }
    return "auto";
}

std::optional<DeliveryMode> deliveryModeFromRawValue(const std::string& raw)
{
    for (auto mode : {DeliveryMode::automatic, DeliveryMode::background, DeliveryMode::foreground}) {
        if (rawValue(mode) == raw)
            return mode;
    }
    return std::nullopt;
}

namespace ActionArgumentValidation {

Validated<std::int64_t> positiveInteger(std::optional<double> value, std::int64_t defaultValue, const std::string& name)
{
    if (!value)
        return defaultValue;
    if (std::isfinite(*value) && *value > 0) {
        if (auto truncated = boundedInteger<std::int64_t>(*value))
            return *truncated;
    }
    return ActionArgumentValidationError{name + " must be a positive integer"};
}

Validated<double> positiveNumber(std::optional<double> value, double defaultValue, const std::string& name)
{
    if (!value)
        return defaultValue;
    if (std::isfinite(*value) && *value > 0)
        return *value;
    return ActionArgumentValidationError{name + " must be a positive number"};
}

Validated<MouseButtonSelection> mouseButton(const std::optional<std::string>& raw)
{
    if (!raw)
        return MouseButtonSelection::left;
    for (auto button : {MouseButtonSelection::left, MouseButtonSelection::right, MouseButtonSelection::middle}) {
        if (rawValue(button) == *raw)
            return button;
    }
    return ActionArgumentValidationError{"unsupported mouse button '" + *raw + "'"};
}

Validated<std::string> scrollDirection(const std::string& raw)
{
    if (raw == "up" || raw == "down" || raw == "left" || raw == "right")
        return raw;
    return ActionArgumentValidationError{"unsupported scroll direction: " + raw};
}

Validated<DeliveryMode> deliveryMode(const std::optional<std::string>& raw)
{
    if (!raw)
        return DeliveryMode::automatic;
    const auto trimmed = TextTrimming::trimmedWhitespaceAndNewlines(*raw);
    if (trimmed.empty())
        return DeliveryMode::automatic;
    if (auto mode = deliveryModeFromRawValue(TextTrimming::asciiLowercased(trimmed)))
        return *mode;
    return ActionArgumentValidationError{"invalid delivery mode '" + trimmed + "'; expected auto, background, or foreground"};
}

} // namespace ActionArgumentValidation

DeliveryMode deliveryModeParameter(const JSONParams& params)
{
    return validatedOrThrow(ActionArgumentValidation::deliveryMode(optionalString(params, "delivery")));
}

} // namespace orvane
