#include "core/actions/key_modifier.hpp"

#include "platform/event_poster.hpp"
#include "core/protocol/provider_error.hpp"
#include "core/support/text_trimming.hpp"
#include "core/support/unicode_case.hpp"

#include <array>
#include <utility>

namespace orvane {

namespace {

constexpr KeyModifier command{55, EventFlags::command};
constexpr KeyModifier control{59, EventFlags::control};
constexpr KeyModifier option{58, EventFlags::alternate};
constexpr KeyModifier shift{56, EventFlags::shift};

constexpr std::array<std::pair<std::string_view, KeyModifier>, 12> modifierNames{{
    {"cmd", command},
    {"command", command},
    {"meta", command},
    {"super", command},
    {"win", command},
    {"cmdorctrl", command},
    {"commandorcontrol", command},
    {"ctrl", control},
    {"control", control},
    {"alt", option},
    {"option", option},
    {"shift", shift},
}};

} // namespace

std::optional<KeyModifier> keyModifierNamed(std::string_view name)
{
    for (const auto& [candidate, modifier] : modifierNames) {
        if (candidate == name)
            return modifier;
    }
    return std::nullopt;
}

std::vector<KeyModifier> parseModifiers(const std::optional<std::string>& text)
{
    if (!text)
        return {};
    const auto trimmed = TextTrimming::trimmedWhitespaceAndNewlines(*text);
    if (trimmed.empty())
        return {};
    std::vector<std::string> pieces;
    for (std::size_t start = 0;;) {
        const auto end = trimmed.find('+', start);
        pieces.push_back(UnicodeCase::lowercased(TextTrimming::trimmedWhitespaceAndNewlines(trimmed.substr(start, end - start))));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    for (const auto& piece : pieces) {
        if (piece.empty())
            throw ProviderError::coded("invalid_argument", "click modifiers require modifier keys only");
    }
    std::vector<KeyModifier> modifiers;
    for (const auto& piece : pieces) {
        const auto modifier = keyModifierNamed(piece);
        if (!modifier)
            throw ProviderError::coded("invalid_argument", "unsupported click modifier '" + piece + "'");
        modifiers.push_back(*modifier);
    }
    return modifiers;
}

std::uint64_t modifierFlags(const std::vector<KeyModifier>& modifiers)
{
    std::uint64_t flags = 0;
    for (const auto& modifier : modifiers)
        flags |= modifier.flag;
    return flags;
}

} // namespace orvane
