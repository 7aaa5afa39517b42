#pragma once
// X11KeySymbols: how the system's input events become X input, as pure functions over plain
// numbers so that they are tested without a display. Virtual key codes of the key map become
// keysyms, the modifier flags and modifier key codes become the X modifier keys (command and
// control both become Control, so "cmd+v" pastes as a Linux user expects), mouse event types
// become pointer steps, scroll wheel lines become wheel button clicks, UTF-16 code units become
// code points (a surrogate pair may arrive split over two events) and code points become the
// keysym to type and the key that produces it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

namespace X11KeySymbols {

// The X modifier keys the system's modifiers become; a set is a bit mask of them.
enum class ModifierKey : std::uint8_t { control = 1, alternate = 2, shift = 4 };
using ModifierSet = std::uint8_t;
inline constexpr ModifierKey allModifierKeys[] = {ModifierKey::control, ModifierKey::alternate, ModifierKey::shift};

inline constexpr bool contains(ModifierSet set, ModifierKey key)
{
    return (set & static_cast<ModifierSet>(key)) != 0;
}

// The keysym of a key of the key map (letters, digits, punctuation, return, tab, space,
// backspace, escape, arrows, home, end, page up and down, forward delete, insert); none for a
// code outside it and for the modifier keys.
std::optional<std::uint32_t> keysymForVirtualKey(std::uint16_t virtualKey);
// The modifier key a modifier's virtual key code (command 55, shift 56, option 58, control 59)
// presses; none for other codes.
std::optional<ModifierKey> modifierForVirtualKey(std::uint16_t virtualKey);
// The modifier keys that event flags ask to be held.
ModifierSet modifiersForFlags(std::uint64_t flags);
// The keysym of the left-hand key of a modifier (Control_L, Alt_L, Shift_L).
std::uint32_t keysymForModifier(ModifierKey key);
// The modifier state bits (ShiftMask, ControlMask, Mod1Mask) of a set, for synthetic events.
unsigned stateMaskForModifiers(ModifierSet modifiers);

// What a mouse event does to the X pointer: moves it, or presses or releases a button.
enum class PointerAction { move, press, release };
struct PointerStep {
    PointerAction action = PointerAction::move;
    // X button number (1 left, 2 middle, 3 right, 8 and up for further buttons); 0 for moves.
    unsigned button = 0;
    bool operator==(const PointerStep&) const = default;
};
// None for an event type that is not a mouse event.
std::optional<PointerStep> pointerStep(int mouseType, int mouseButton);
// The state mask bit of a held X button (Button1Mask...), 0 for buttons without one.
unsigned stateMaskForButton(unsigned button);

// Wheel button clicks: vertical lines as buttons 4 (up, positive wheel 1) and 5 (down),
// horizontal lines as 6 (left, positive wheel 2) and 7 (right), one click per line, at most
// maximumWheelClicks per direction (a count of lines no one could mean would otherwise keep
// the connection busy for minutes).
inline constexpr std::uint32_t maximumWheelClicks = 2400;
struct WheelClicks {
    unsigned button = 0;
    std::uint32_t count = 0;
    bool operator==(const WheelClicks&) const = default;
};
std::vector<WheelClicks> wheelClicks(std::int32_t wheel1, std::int32_t wheel2);

// Joins UTF-16 code units into code points. A high surrogate at the end is kept in
// `pendingHighSurrogate` until the next call brings its low half; a surrogate without its
// other half becomes U+FFFD.
std::u32string codePointsFromUtf16(std::u16string_view units, std::optional<char16_t>& pendingHighSurrogate);

// The keysym that types a code point: Latin-1 characters are their own keysyms, line breaks,
// tab and backspace are the keys of that name, other characters are the Unicode keysyms
// 0x1000000 + code point; none for other control characters.
std::optional<std::uint32_t> keysymForCodePoint(char32_t codePoint);

// A core keyboard mapping: keysyms per keycode, starting at minimumKeycode.
struct KeyboardMapping {
    unsigned minimumKeycode = 8;
    unsigned keysymsPerKeycode = 1;
    std::vector<std::uint32_t> keysyms;

    std::uint32_t keysym(unsigned keycode, unsigned index) const;
    unsigned keycodeCount() const { return keysymsPerKeycode == 0 ? 0 : static_cast<unsigned>(keysyms.size() / keysymsPerKeycode); }
};
// The key that produces a keysym in the first group: its keycode and whether Shift selects
// it (the unshifted level is preferred); none when no key does.
struct KeyChoice {
    unsigned keycode = 0;
    bool shift = false;
    bool operator==(const KeyChoice&) const = default;
};
std::optional<KeyChoice> keyProducing(const KeyboardMapping& mapping, std::uint32_t keysym);
// Keycodes that carry no keysym at all: free to be mapped for a while to a character no key
// produces. Keycode 8 is left out (servers reserve the lowest code).
std::vector<unsigned> spareKeycodes(const KeyboardMapping& mapping);

} // namespace X11KeySymbols

} // namespace orvane
