#pragma once
// Reading one kind of value out of an accessibility reply, for tests that inspect real trees.

#include "platform/accessibility_service.hpp"

#include <optional>
#include <variant>

namespace orvane::testing {

// The reply's value when it succeeded and holds a `Value`; absent otherwise.
template <typename Value> std::optional<Value> valueAs(const AccessibilityReply<AccessibilityValue>& reply)
{
    if (!reply.value)
        return std::nullopt;
    if (const auto* value = std::get_if<Value>(&*reply.value))
        return *value;
    return std::nullopt;
}

} // namespace orvane::testing
