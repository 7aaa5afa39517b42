// How the system's input events become X input: every key of the key map has its keysym,
// modifiers become the X modifier keys, mouse types become pointer steps, scroll lines become
// wheel buttons, UTF-16 units become code points and code points become the key that types them.

#include "core/actions/key_modifier.hpp"
#include "linux/x11/x11_key_symbols.hpp"
#include "platform/event_poster.hpp"

#include <gtest/gtest.h>
// Keysym names only: X.h's macros would clash with the test framework.
#include <X11/keysym.h>

namespace orvane {
namespace {

namespace K = X11KeySymbols;

// The X protocol's state bits.
constexpr unsigned shiftMask = 1u << 0;
constexpr unsigned controlMask = 1u << 2;
constexpr unsigned mod1Mask = 1u << 3;
constexpr unsigned button1Mask = 1u << 8;
constexpr unsigned button3Mask = 1u << 10;
constexpr std::uint32_t noSymbol = 0;

TEST(X11KeySymbolsTest, EveryKeyOfTheKeyMapHasItsKeysym)
{
    struct Row {
        std::uint16_t virtualKey;
        std::uint32_t keysym;
    };
    const Row rows[] = {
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
    };
    for (const auto& row : rows)
        EXPECT_EQ(K::keysymForVirtualKey(row.virtualKey), row.keysym) << "virtual key " << row.virtualKey;
    // Gaps of the key map and the modifier keys type nothing.
    for (const std::uint16_t unmapped : {10, 52, 54, 55, 56, 58, 59, 96, 118, 120, 122, 127})
        EXPECT_EQ(K::keysymForVirtualKey(unmapped), std::nullopt) << "virtual key " << unmapped;
}

TEST(X11KeySymbolsTest, CommandAndControlBothBecomeControl)
{
    struct Row {
        const char* name;
        K::ModifierSet expected;
    };
    const auto control = static_cast<K::ModifierSet>(K::ModifierKey::control);
    const auto alternate = static_cast<K::ModifierSet>(K::ModifierKey::alternate);
    const auto shift = static_cast<K::ModifierSet>(K::ModifierKey::shift);
    const Row rows[] = {
        {"cmd", control},
        {"super", control},
        {"win", control},
        {"ctrl", control},
        {"alt", alternate},
        {"option", alternate},
        {"shift", shift},
    };
    for (const auto& row : rows) {
        const auto modifier = keyModifierNamed(row.name);
        ASSERT_TRUE(modifier) << row.name;
        // The modifier's key code and its flag press the same X key.
        EXPECT_EQ(K::modifiersForFlags(modifier->flag), row.expected) << row.name;
        ASSERT_TRUE(K::modifierForVirtualKey(modifier->keyCode)) << row.name;
        EXPECT_EQ(static_cast<K::ModifierSet>(*K::modifierForVirtualKey(modifier->keyCode)), row.expected) << row.name;
    }
    EXPECT_EQ(K::modifiersForFlags(EventFlags::command | EventFlags::control | EventFlags::shift), control | shift);
    EXPECT_EQ(K::modifiersForFlags(0), 0);
    EXPECT_EQ(K::stateMaskForModifiers(control | alternate | shift), controlMask | mod1Mask | shiftMask);
    EXPECT_EQ(K::keysymForModifier(K::ModifierKey::control), XK_Control_L);
    EXPECT_EQ(K::keysymForModifier(K::ModifierKey::alternate), XK_Alt_L);
    EXPECT_EQ(K::keysymForModifier(K::ModifierKey::shift), XK_Shift_L);
    EXPECT_EQ(K::modifierForVirtualKey(0), std::nullopt);
}

TEST(X11KeySymbolsTest, MouseTypesBecomePointerSteps)
{
    using A = K::PointerAction;
    struct Row {
        int type;
        int button;
        std::optional<K::PointerStep> expected;
    };
    const Row rows[] = {
        {MouseEventType::mouseMoved, MouseButtonNumber::left, K::PointerStep{A::move, 0}},
        {MouseEventType::leftMouseDragged, MouseButtonNumber::left, K::PointerStep{A::move, 0}},
        {MouseEventType::leftMouseDown, MouseButtonNumber::left, K::PointerStep{A::press, 1}},
        {MouseEventType::leftMouseUp, MouseButtonNumber::left, K::PointerStep{A::release, 1}},
        {MouseEventType::rightMouseDown, MouseButtonNumber::right, K::PointerStep{A::press, 3}},
        {MouseEventType::rightMouseUp, MouseButtonNumber::right, K::PointerStep{A::release, 3}},
        {MouseEventType::otherMouseDown, MouseButtonNumber::middle, K::PointerStep{A::press, 2}},
        {MouseEventType::otherMouseUp, MouseButtonNumber::middle, K::PointerStep{A::release, 2}},
        // Further buttons come after the four wheel buttons.
        {MouseEventType::otherMouseDown, 3, K::PointerStep{A::press, 8}},
        {0, MouseButtonNumber::left, std::nullopt},
        {22, MouseButtonNumber::left, std::nullopt},
    };
    for (const auto& row : rows)
        EXPECT_EQ(K::pointerStep(row.type, row.button), row.expected) << "type " << row.type << " button " << row.button;
    EXPECT_EQ(K::stateMaskForButton(1), button1Mask);
    EXPECT_EQ(K::stateMaskForButton(3), button3Mask);
    EXPECT_EQ(K::stateMaskForButton(8), 0u);
}

TEST(X11KeySymbolsTest, ScrollLinesBecomeOneWheelClickEach)
{
    using Clicks = std::vector<K::WheelClicks>;
    struct Row {
        std::int32_t wheel1;
        std::int32_t wheel2;
        Clicks expected;
    };
    const Row rows[] = {
        {12, 0, Clicks{{4, 12}}},
        {-12, 0, Clicks{{5, 12}}},
        {0, 12, Clicks{{6, 12}}},
        {0, -1, Clicks{{7, 1}}},
        {3, -2, Clicks{{4, 3}, {7, 2}}},
        {0, 0, Clicks{}},
        // A count no one could mean is cut, in both directions, without overflow.
        {INT32_MIN, INT32_MAX, Clicks{{5, K::maximumWheelClicks}, {6, K::maximumWheelClicks}}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(K::wheelClicks(row.wheel1, row.wheel2), row.expected) << row.wheel1 << ", " << row.wheel2;
}

TEST(X11KeySymbolsTest, SurrogatePairsAreJoinedEvenWhenSplitOverTwoEvents)
{
    struct Row {
        const char* name;
        std::vector<std::u16string> events;
        std::u32string expected;
        bool pendingAfter;
    };
    const Row rows[] = {
        {"plain text", {u"hé€"}, U"hé€", false},
        {"a pair in one event", {u"\U0001F600"}, U"\U0001F600", false},
        {"a pair over two events", {u"\xD83D", u"\xDE00"}, U"\U0001F600", false},
        {"a high half waits", {u"a\xD83D"}, U"a", true},
        {"a high half without its low half", {u"\xD83D", u"b"}, U"\uFFFDb", false},
        {"a lone low half", {u"\xDE00x"}, U"\uFFFDx", false},
        {"two high halves", {u"\xD83D\xD83D\xDE00"}, U"\uFFFD\U0001F600", false},
    };
    for (const auto& row : rows) {
        std::optional<char16_t> pending;
        std::u32string typed;
        for (const auto& units : row.events)
            typed += K::codePointsFromUtf16(units, pending);
        EXPECT_EQ(typed, row.expected) << row.name;
        EXPECT_EQ(pending.has_value(), row.pendingAfter) << row.name;
    }
}

TEST(X11KeySymbolsTest, CodePointsBecomeTheKeysymsThatTypeThem)
{
    struct Row {
        char32_t codePoint;
        std::optional<std::uint32_t> keysym;
    };
    const Row rows[] = {
        {U'a', XK_a},
        {U'A', XK_A},
        {U' ', XK_space},
        {U'~', XK_asciitilde},
        {U'é', XK_eacute},
        {U'\u00A0', XK_nobreakspace},
        {U'\n', XK_Return},
        {U'\r', XK_Return},
        {U'\t', XK_Tab},
        {U'\b', XK_BackSpace},
        {U'€', 0x10020AC},
        {U'\U0001F600', 0x101F600},
        {U'\u0001', std::nullopt},
        {U'\u007F', std::nullopt},
        {U'\u0085', std::nullopt},
        {0xD800, std::nullopt},
        {0x110000, std::nullopt},
    };
    for (const auto& row : rows)
        EXPECT_EQ(K::keysymForCodePoint(row.codePoint), row.keysym) << std::hex << static_cast<std::uint32_t>(row.codePoint);
}

TEST(X11KeySymbolsTest, TheKeyOfAKeysymPrefersTheUnshiftedLevelAndSpareKeysAreEmpty)
{
    // Keycodes 8 to 13, two keysyms each.
    K::KeyboardMapping mapping;
    mapping.minimumKeycode = 8;
    mapping.keysymsPerKeycode = 2;
    mapping.keysyms = {
        noSymbol, noSymbol,  // 8: reserved
        XK_a, XK_A,          // 9
        XK_1, XK_exclam,     // 10
        noSymbol, noSymbol,  // 11: spare
        XK_exclam, noSymbol, // 12: a key typing "!" unshifted
        noSymbol, noSymbol,  // 13: spare
    };
    struct Row {
        std::uint32_t keysym;
        std::optional<K::KeyChoice> expected;
    };
    const Row rows[] = {
        {XK_a, K::KeyChoice{9, false}},
        {XK_A, K::KeyChoice{9, true}},
        {XK_1, K::KeyChoice{10, false}},
        {XK_exclam, K::KeyChoice{12, false}},
        {XK_eacute, std::nullopt},
        {noSymbol, std::nullopt},
    };
    for (const auto& row : rows)
        EXPECT_EQ(K::keyProducing(mapping, row.keysym), row.expected) << std::hex << row.keysym;
    EXPECT_EQ(K::spareKeycodes(mapping), (std::vector<unsigned>{11, 13}));
    EXPECT_EQ(mapping.keysym(14, 0), noSymbol);
    EXPECT_EQ(mapping.keysym(9, 2), noSymbol);
}

} // namespace
} // namespace orvane
