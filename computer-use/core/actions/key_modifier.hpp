#pragma once
// Modifier keys by name: "cmd"/"command"/"meta"/"super"/"win"/"cmdorctrl"/"commandorcontrol",
// "ctrl"/"control", "alt"/"option", "shift" — each a virtual key code and the event flag it
// sets. Pure; safe on any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

struct KeyModifier {
    std::uint16_t keyCode = 0;
    std::uint64_t flag = 0;
    bool operator==(const KeyModifier&) const = default;
};

// The modifier of a lower-case name; none for any other text.
std::optional<KeyModifier> keyModifierNamed(std::string_view name);

// Click modifiers joined with "+" ("Cmd + Shift"): pieces are trimmed and lower-cased;
// duplicates are kept. Absent or blank text is no modifiers. Throws "invalid_argument" for an
// empty piece or an unknown name.
std::vector<KeyModifier> parseModifiers(const std::optional<std::string>& text);

// The bitwise or of the modifiers' flags.
std::uint64_t modifierFlags(const std::vector<KeyModifier>& modifiers);

} // namespace orvane
