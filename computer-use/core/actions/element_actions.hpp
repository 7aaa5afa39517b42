#pragma once
// The methods that work on one element of the pre-action snapshot through the accessibility
// interface, without the delivery ladder: "setValue" writes the element's value as the kind of
// value it already holds and reads it back, "selectText" puts the selection or caret on a piece
// of its text, and "performSecondaryAction" performs one of its actions, named raw
// ("AXShowMenu") or as the tree shows it ("show menu"). Their path is accessibility, with one
// exception: a text field whose value the application does not let be written but whose
// selection it does (Chromium's web fields) gets its text selected and the value typed over it
// by "setValue", through the keyboard's delivery ladder. Handlers run on the request thread
// under the provider lock and throw ProviderError.

#include "core/actions/action_context.hpp"
#include "core/actions/delivery_outcome.hpp"
#include "core/protocol/json_value.hpp"

#include <optional>
#include <string>
#include <vector>

namespace orvane::ElementActions {

DeliveryOutcome setValue(const ActionContext& context, const JSONParams& params);
DeliveryOutcome selectText(const ActionContext& context, const JSONParams& params);
DeliveryOutcome performSecondaryAction(const ActionContext& context, const JSONParams& params);

// The raw action a request names: the first of the element's actions whose readable name or
// raw name equals it ignoring case; else the request itself when it starts with "AX"; else none.
std::optional<std::string> resolveSecondaryAction(const std::string& requested, const std::vector<std::string>& actions);

} // namespace orvane::ElementActions
