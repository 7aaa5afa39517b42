#pragma once
// The keyboard methods: "typeText" types a text, "pasteText" pastes one through the
// pasteboard, "pressKey" presses a key with optional modifiers and "hotkey" a combination.
// Each tries the accessibility interface where it can (replacing the focused text, or
// selecting all of it for a select-all shortcut), then key events posted to the target
// process, then key events at the global event tap after bringing the window forward, as the
// request's delivery mode allows. The effect is judged by the application's accessibility
// state digest. Handlers run on the request thread under the provider lock and throw
// ProviderError.

#include "action_context.hpp"
#include "delivery_outcome.hpp"
#include "json_value.hpp"

#include <string_view>

namespace orvane::KeyboardActions {

DeliveryOutcome typeText(const ActionContext& context, const JSONParams& params);
DeliveryOutcome pasteText(const ActionContext& context, const JSONParams& params);
DeliveryOutcome pressKey(const ActionContext& context, const JSONParams& params);
DeliveryOutcome hotkey(const ActionContext& context, const JSONParams& params);

// Whether a hotkey is the select-all shortcut that the accessibility interface can do itself:
// "a" with a command modifier ("cmd", "command", "meta", "cmdorctrl", "commandorcontrol"),
// spaces ignored, "-" read like "+".
bool isSelectAllShortcut(std::string_view key);

} // namespace orvane::KeyboardActions
