#pragma once
// The keyboard, modifier and hardware-button tables of the device's HID input: characters and
// key names to USB HID usages of the Keyboard/Keypad page (US layout), modifier names to the
// left modifier usages, and button names to the device's button codes and press styles.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::simhelper {

struct HidUsage {
    int usage = 0;
    bool shift = false;
    bool operator==(const HidUsage&) const = default;
};

enum class ButtonPressStyle { single, doublePress };

struct ButtonPress {
    int code = 0;
    ButtonPressStyle style = ButtonPressStyle::single;
    std::int64_t holdMs = 0; // for single presses
    bool operator==(const ButtonPress&) const = default;
};

namespace HidUsageTable {

inline constexpr int usageLeftControl = 224;
inline constexpr int usageLeftShift = 225;
inline constexpr int usageLeftAlt = 226;
inline constexpr int usageLeftGui = 227;
inline constexpr int usageV = 25;
inline constexpr std::size_t maximumTypedCharacters = 64;
inline constexpr std::int64_t siriMinimumHoldMs = 1000;

// One character: a single ASCII byte, or carriage return + line feed as one character.
std::optional<HidUsage> hidUsageForChar(std::string_view character);
// Exact, case-sensitive key names; a one-character name falls back to the character table.
std::optional<HidUsage> hidUsageForNamedKey(std::string_view name);
// Modifier names compared after lowercasing; nothing for unknown names.
std::optional<int> modifierUsage(std::string_view name);
// The modifiers to hold, in press order: shift first when the character needs it, then each
// named modifier in order (shift only once), unknown names skipped.
std::vector<int> modifierList(bool shift, const std::vector<std::string>& modifierNames);

// The characters of a text to type, or nothing when some character has no usage (any
// non-ASCII text, control characters other than tab and line breaks).
std::optional<std::vector<HidUsage>> typedUsages(std::string_view text);

// Button names compared after lowercasing; nothing for unknown names. `durationMs` is the
// clamped hold time of the command.
std::optional<ButtonPress> buttonPress(std::string_view name, std::int64_t durationMs);

std::string lowercased(std::string_view text);

} // namespace HidUsageTable

} // namespace orvane::simhelper
