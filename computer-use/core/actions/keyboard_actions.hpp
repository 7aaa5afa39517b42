#pragma once
// The keyboard methods: "typeText" types a text, "pasteText" pastes one through the
// pasteboard, "pressKey" presses a key with optional modifiers and "hotkey" a combination.
// Each tries the accessibility interface where it can (replacing the focused text, or
// selecting all of it for a select-all shortcut), then key events posted to the target
// process, then key events at the global event tap after bringing the window forward, as the
// request's delivery mode allows.
//
// An outcome is confirmed only when its effect was read back: typed or pasted text (and the
// character of a plain printable key) in the focused element's value, a select-all in the
// selection. Keys arrive at the application after they were sent, so the read-back is waited
// for, up to typedTextReadBackTimeoutMs. A key whose meaning only the application knows
// (Return, Tab, a shortcut) is never confirmed: a change of the application's state is then
// reported as seen ("key_effect_unchecked"), not as the key's effect. Handlers run on the
// request thread under the provider lock and throw ProviderError.

#include "core/actions/action_context.hpp"
#include "core/actions/delivery_outcome.hpp"
#include "core/protocol/json_value.hpp"

#include <cstddef>
#include <optional>
#include <string>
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

// The text a key press types into a text element, when that is plain: a letter (upper case
// with shift), a digit or punctuation of the key map, or "space", with no modifier but shift
// (and shift only on letters, since what it makes of the rest depends on the layout). Parts
// are split and lower-cased as the key press reads them.
std::optional<std::string> typedTextOfKey(std::string_view key);

// How long typed or pasted text is waited for in the focused element's value: the application
// reads the keys after they were sent, at its own pace.
inline constexpr int typedTextReadBackBaseMs = 500;
inline constexpr int typedTextReadBackPerUnitMs = 20;
inline constexpr int typedTextReadBackMaxMs = 5000;
int typedTextReadBackTimeoutMs(std::size_t utf16Units);

} // namespace orvane::KeyboardActions
