#include "linux/x11/x11_key_symbols.hpp"

// Header-only keysym and mask definitions; nothing of Xlib is linked here.
#include <X11/X.h>
#include <X11/keysym.h>

#include <algorithm>
#include <array>
#include <utility>

namespace orvane {

namespace X11KeySymbols {

namespace {

// Virtual key code → keysym, one row per key of the key map.
constexpr std::array<std::pair<std::uint16_t, std::uint32_t>, 62> virtualKeySymbols{{
    {0, XK_a},
    {1, XK_s},
    {2, XK_d},
    {3, XK_f},
    {4, XK_h},
    {5, XK_g},
    {6, XK_z},
    {7, XK_x},
    {8, XK_c},
    {9, XK_v},
    {11, XK_b},
    {12, XK_q},
    {13, XK_w},
    {14, XK_e},
    {15, XK_r},
    {16, XK_y},
    {17, XK_t},
    {18, XK_1},
    {19, XK_2},
    {20, XK_3},
    {21, XK_4},
    {22, XK_6},
    {23, XK_5},
    {24, XK_equal},
    {25, XK_9},
    {26, XK_7},
    {27, XK_minus},
    {28, XK_8},
    {29, XK_0},
    {30, XK_bracketright},
    {31, XK_o},
    {32, XK_u},
    {33, XK_bracketleft},
    {34, XK_i},
    {35, XK_p},
    {36, XK_Return},
    {37, XK_l},
    {38, XK_j},
    {39, XK_apostrophe},
    {40, XK_k},
    {41, XK_semicolon},
    {42, XK_backslash},
    {43, XK_comma},
    {44, XK_slash},
    {45, XK_n},
    {46, XK_m},
    {47, XK_period},
    {48, XK_Tab},
    {49, XK_space},
    {50, XK_grave},
    {51, XK_BackSpace},
    {53, XK_Escape},
    {114, XK_Insert},
    {115, XK_Home},
    {116, XK_Prior},
    {117, XK_Delete},
    {119, XK_End},
    {121, XK_Next},
    {123, XK_Left},
    {124, XK_Right},
    {125, XK_Down},
    {126, XK_Up},
}};

constexpr std::uint16_t commandKey = 55;
constexpr std::uint16_t shiftKey = 56;
constexpr std::uint16_t optionKey = 58;
constexpr std::uint16_t controlKey = 59;

constexpr std::uint64_t shiftFlag = 0x20000;
constexpr std::uint64_t controlFlag = 0x40000;
constexpr std::uint64_t alternateFlag = 0x80000;
constexpr std::uint64_t commandFlag = 0x100000;

constexpr int leftMouseDown = 1;
constexpr int leftMouseUp = 2;
constexpr int rightMouseDown = 3;
constexpr int rightMouseUp = 4;
constexpr int mouseMoved = 5;
constexpr int leftMouseDragged = 6;
constexpr int rightMouseDragged = 7;
constexpr int otherMouseDown = 25;
constexpr int otherMouseUp = 26;
constexpr int otherMouseDragged = 27;

constexpr char32_t replacementCharacter = 0xFFFD;
constexpr std::uint32_t unicodeKeysymOffset = 0x1000000;

bool isHighSurrogate(char16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool isLowSurrogate(char16_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// X button of the system's button numbers: left 0, right 1, middle 2, further ones after
// the wheel buttons 4 to 7.
unsigned xButtonOf(int mouseButton)
{
    switch (mouseButton) {
    case 0:
        return Button1;
    case 1:
        return Button3;
    case 2:
        return Button2;
    default:
        return mouseButton > 2 ? static_cast<unsigned>(mouseButton) + 5 : Button1;
    }
}

} // namespace

std::optional<std::uint32_t> keysymForVirtualKey(std::uint16_t virtualKey)
{
    for (const auto& [code, keysym] : virtualKeySymbols) {
        if (code == virtualKey)
            return keysym;
    }
    return std::nullopt;
}

std::optional<ModifierKey> modifierForVirtualKey(std::uint16_t virtualKey)
{
    switch (virtualKey) {
    case commandKey:
    case controlKey:
        return ModifierKey::control;
    case optionKey:
        return ModifierKey::alternate;
    case shiftKey:
        return ModifierKey::shift;
    default:
        return std::nullopt;
    }
}

ModifierSet modifiersForFlags(std::uint64_t flags)
{
    ModifierSet set = 0;
    if (flags & (commandFlag | controlFlag))
        set |= static_cast<ModifierSet>(ModifierKey::control);
    if (flags & alternateFlag)
        set |= static_cast<ModifierSet>(ModifierKey::alternate);
    if (flags & shiftFlag)
        set |= static_cast<ModifierSet>(ModifierKey::shift);
    return set;
}

std::uint32_t keysymForModifier(ModifierKey key)
{
    switch (key) {
    case ModifierKey::control:
        return XK_Control_L;
    case ModifierKey::alternate:
        return XK_Alt_L;
    case ModifierKey::shift:
        break;
    }
    return XK_Shift_L;
}

unsigned stateMaskForModifiers(ModifierSet modifiers)
{
    unsigned mask = 0;
    if (contains(modifiers, ModifierKey::control))
        mask |= ControlMask;
    if (contains(modifiers, ModifierKey::alternate))
        mask |= Mod1Mask;
    if (contains(modifiers, ModifierKey::shift))
        mask |= ShiftMask;
    return mask;
}

std::optional<PointerStep> pointerStep(int mouseType, int mouseButton)
{
    switch (mouseType) {
    case mouseMoved:
    case leftMouseDragged:
    case rightMouseDragged:
    case otherMouseDragged:
        return PointerStep{PointerAction::move, 0};
    case leftMouseDown:
        return PointerStep{PointerAction::press, Button1};
    case leftMouseUp:
        return PointerStep{PointerAction::release, Button1};
    case rightMouseDown:
        return PointerStep{PointerAction::press, Button3};
    case rightMouseUp:
        return PointerStep{PointerAction::release, Button3};
    case otherMouseDown:
        return PointerStep{PointerAction::press, xButtonOf(mouseButton)};
    case otherMouseUp:
        return PointerStep{PointerAction::release, xButtonOf(mouseButton)};
    default:
        return std::nullopt;
    }
}

unsigned stateMaskForButton(unsigned button)
{
    switch (button) {
    case Button1:
        return Button1Mask;
    case Button2:
        return Button2Mask;
    case Button3:
        return Button3Mask;
    case Button4:
        return Button4Mask;
    case Button5:
        return Button5Mask;
    default:
        return 0;
    }
}

std::vector<WheelClicks> wheelClicks(std::int32_t wheel1, std::int32_t wheel2)
{
    std::vector<WheelClicks> clicks;
    const auto add = [&clicks](std::int32_t lines, unsigned positiveButton, unsigned negativeButton) {
        if (lines == 0)
            return;
        const auto magnitude = static_cast<std::uint32_t>(lines > 0 ? static_cast<std::int64_t>(lines) : -static_cast<std::int64_t>(lines));
        clicks.push_back({lines > 0 ? positiveButton : negativeButton, std::min(magnitude, maximumWheelClicks)});
    };
    add(wheel1, 4, 5);
    add(wheel2, 6, 7);
    return clicks;
}

std::u32string codePointsFromUtf16(std::u16string_view units, std::optional<char16_t>& pendingHighSurrogate)
{
    std::u32string codePoints;
    for (const char16_t unit : units) {
        if (pendingHighSurrogate) {
            const char16_t high = *pendingHighSurrogate;
            pendingHighSurrogate.reset();
            if (isLowSurrogate(unit)) {
                codePoints.push_back(0x10000 + ((static_cast<char32_t>(high) - 0xD800) << 10) + (static_cast<char32_t>(unit) - 0xDC00));
                continue;
            }
            codePoints.push_back(replacementCharacter);
        }
        if (isHighSurrogate(unit))
            pendingHighSurrogate = unit;
        else if (isLowSurrogate(unit))
            codePoints.push_back(replacementCharacter);
        else
            codePoints.push_back(unit);
    }
    return codePoints;
}

std::optional<std::uint32_t> keysymForCodePoint(char32_t codePoint)
{
    switch (codePoint) {
    case U'\n':
    case U'\r':
        return XK_Return;
    case U'\t':
        return XK_Tab;
    case U'\b':
        return XK_BackSpace;
    default:
        break;
    }
    if ((codePoint >= 0x20 && codePoint <= 0x7E) || (codePoint >= 0xA0 && codePoint <= 0xFF))
        return static_cast<std::uint32_t>(codePoint);
    if (codePoint < 0xA0 || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return std::nullopt;
    return unicodeKeysymOffset + static_cast<std::uint32_t>(codePoint);
}

std::uint32_t KeyboardMapping::keysym(unsigned keycode, unsigned index) const
{
    if (keycode < minimumKeycode || index >= keysymsPerKeycode)
        return NoSymbol;
    const std::size_t position = static_cast<std::size_t>(keycode - minimumKeycode) * keysymsPerKeycode + index;
    return position < keysyms.size() ? keysyms[position] : NoSymbol;
}

std::optional<KeyChoice> keyProducing(const KeyboardMapping& mapping, std::uint32_t keysym)
{
    if (keysym == NoSymbol)
        return std::nullopt;
    // The first group's two levels; the unshifted level of any key wins over a shifted one.
    for (const unsigned index : {0u, 1u}) {
        for (unsigned offset = 0; offset < mapping.keycodeCount(); ++offset) {
            const unsigned keycode = mapping.minimumKeycode + offset;
            if (mapping.keysym(keycode, index) != keysym)
                continue;
            return KeyChoice{keycode, index == 1};
        }
    }
    return std::nullopt;
}

std::vector<unsigned> spareKeycodes(const KeyboardMapping& mapping)
{
    std::vector<unsigned> spare;
    for (unsigned offset = 0; offset < mapping.keycodeCount(); ++offset) {
        const unsigned keycode = mapping.minimumKeycode + offset;
        if (keycode <= 8)
            continue;
        bool empty = true;
        for (unsigned index = 0; index < mapping.keysymsPerKeycode && empty; ++index)
            empty = mapping.keysym(keycode, index) == NoSymbol;
        if (empty)
            spare.push_back(keycode);
    }
    return spare;
}

} // namespace X11KeySymbols

} // namespace orvane
