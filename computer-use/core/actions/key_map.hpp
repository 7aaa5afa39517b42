#pragma once
// KeyMap: the key names a client may press ("return", "a", "pageup", ...) and the virtual key
// codes the event poster takes for them. Lower-case names only; there are no entries for
// function keys, keypad keys or modifier keys (modifiers come from KeyModifiers).
//
// The table is the protocol's own list, not a platform's: xkbcommon's keysym names
// (xkb_keysym_from_name) would accept every key X knows ("F5", "KP_Enter", "XF86AudioPlay"),
// which the protocol answers "unsupported key". The X11 backend turns these codes into keysyms
// with X's own constants (X11KeySymbols).

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace orvane::KeyMap {

struct Entry {
    std::string_view name;
    std::uint16_t keyCode;
};

inline constexpr std::array<Entry, 67> codes{{
    {"a", 0},
    {"s", 1},
    {"d", 2},
    {"f", 3},
    {"h", 4},
    {"g", 5},
    {"z", 6},
    {"x", 7},
    {"c", 8},
    {"v", 9},
    {"b", 11},
    {"q", 12},
    {"w", 13},
    {"e", 14},
    {"r", 15},
    {"y", 16},
    {"t", 17},
    {"1", 18},
    {"2", 19},
    {"3", 20},
    {"4", 21},
    {"6", 22},
    {"5", 23},
    {"=", 24},
    {"9", 25},
    {"7", 26},
    {"-", 27},
    {"8", 28},
    {"0", 29},
    {"]", 30},
    {"o", 31},
    {"u", 32},
    {"[", 33},
    {"i", 34},
    {"p", 35},
    {"return", 36},
    {"enter", 36},
    {"l", 37},
    {"j", 38},
    {"'", 39},
    {"k", 40},
    {";", 41},
    {"\\", 42},
    {",", 43},
    {"/", 44},
    {"n", 45},
    {"m", 46},
    {".", 47},
    {"tab", 48},
    {"space", 49},
    {"`", 50},
    {"backspace", 51},
    {"delete", 51},
    {"escape", 53},
    {"esc", 53},
    {"left", 123},
    {"right", 124},
    {"down", 125},
    {"up", 126},
    {"insert", 114},
    {"home", 115},
    {"pageup", 116},
    {"page_up", 116},
    {"forwarddelete", 117},
    {"end", 119},
    {"pagedown", 121},
    {"page_down", 121},
}};

// The virtual key code of a lower-case key name.
constexpr std::optional<std::uint16_t> keyCode(std::string_view name)
{
    for (const auto& entry : codes) {
        if (entry.name == name)
            return entry.keyCode;
    }
    return std::nullopt;
}

} // namespace orvane::KeyMap
