#include "logic/hid_usage_table.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace orvane::simhelper {

namespace {

struct PunctuationRow {
    char plain;
    char shifted;
    int usage;
};

constexpr std::array<PunctuationRow, 11> punctuation = {{
    {'-', '_', 45},
    {'=', '+', 46},
    {'[', '{', 47},
    {']', '}', 48},
    {'\\', '|', 49},
    {';', ':', 51},
    {'\'', '"', 52},
    {'`', '~', 53},
    {',', '<', 54},
    {'.', '>', 55},
    {'/', '?', 56},
}};

// Shifted digits row: "!" is shift+1 (30) ... ")" is shift+0 (39).
constexpr std::string_view shiftedDigits = "!@#$%^&*()";

} // namespace

std::string HidUsageTable::lowercased(std::string_view text)
{
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

std::optional<HidUsage> HidUsageTable::hidUsageForChar(std::string_view character)
{
    if (character == "\r\n")
        return HidUsage{40, false};
    if (character.size() != 1)
        return std::nullopt;
    const char c = character[0];
    if (c >= 'a' && c <= 'z')
        return HidUsage{4 + (c - 'a'), false};
    if (c >= 'A' && c <= 'Z')
        return HidUsage{4 + (c - 'A'), true};
    if (c >= '1' && c <= '9')
        return HidUsage{30 + (c - '1'), false};
    if (c == '0')
        return HidUsage{39, false};
    if (auto at = shiftedDigits.find(c); at != std::string_view::npos)
        return HidUsage{30 + static_cast<int>(at), true};
    if (c == '\n' || c == '\r')
        return HidUsage{40, false};
    if (c == '\t')
        return HidUsage{43, false};
    if (c == ' ')
        return HidUsage{44, false};
    for (const auto& row : punctuation) {
        if (c == row.plain)
            return HidUsage{row.usage, false};
        if (c == row.shifted)
            return HidUsage{row.usage, true};
    }
    return std::nullopt;
}

std::optional<HidUsage> HidUsageTable::hidUsageForNamedKey(std::string_view name)
{
    static constexpr std::array<std::pair<std::string_view, int>, 12> named = {{
        {"Enter", 40},
        {"Return", 40},
        {"Escape", 41},
        {"Backspace", 42},
        {"Delete", 42},
        {"Tab", 43},
        {"Space", 44},
        {" ", 44},
        {"ArrowRight", 79},
        {"ArrowLeft", 80},
        {"ArrowDown", 81},
        {"ArrowUp", 82},
    }};
    for (const auto& [keyName, usage] : named)
        if (keyName == name)
            return HidUsage{usage, false};
    return hidUsageForChar(name);
}

std::optional<int> HidUsageTable::modifierUsage(std::string_view name)
{
    const std::string lower = lowercased(name);
    if (lower == "ctrl" || lower == "control")
        return usageLeftControl;
    if (lower == "shift")
        return usageLeftShift;
    if (lower == "alt" || lower == "option")
        return usageLeftAlt;
    if (lower == "cmd" || lower == "command" || lower == "meta" || lower == "super")
        return usageLeftGui;
    return std::nullopt;
}

std::vector<int> HidUsageTable::modifierList(bool shift, const std::vector<std::string>& modifierNames)
{
    std::vector<int> usages;
    if (shift)
        usages.push_back(usageLeftShift);
    for (const auto& name : modifierNames) {
        auto usage = modifierUsage(name);
        if (!usage)
            continue;
        if (*usage == usageLeftShift && std::find(usages.begin(), usages.end(), usageLeftShift) != usages.end())
            continue;
        usages.push_back(*usage);
    }
    return usages;
}

std::optional<std::vector<HidUsage>> HidUsageTable::typedUsages(std::string_view text)
{
    std::vector<HidUsage> usages;
    for (std::size_t at = 0; at < text.size();) {
        // Carriage return + line feed is one character, as the platform's text counts it.
        const std::size_t length = text.compare(at, 2, "\r\n") == 0 ? 2 : 1;
        auto usage = hidUsageForChar(text.substr(at, length));
        if (!usage)
            return std::nullopt;
        usages.push_back(*usage);
        at += length;
    }
    return usages;
}

std::optional<ButtonPress> HidUsageTable::buttonPress(std::string_view name, std::int64_t durationMs)
{
    const std::string lower = lowercased(name);
    if (lower == "home")
        return ButtonPress{1, ButtonPressStyle::single, durationMs};
    if (lower == "app_switch" || lower == "app_switcher" || lower == "recents")
        return ButtonPress{1, ButtonPressStyle::doublePress, 0};
    if (lower == "lock" || lower == "power")
        return ButtonPress{2, ButtonPressStyle::single, durationMs};
    if (lower == "side_button")
        return ButtonPress{401, ButtonPressStyle::single, durationMs};
    if (lower == "volume_up")
        return ButtonPress{3, ButtonPressStyle::single, durationMs};
    if (lower == "volume_down")
        return ButtonPress{4, ButtonPressStyle::single, durationMs};
    if (lower == "siri")
        return ButtonPress{401, ButtonPressStyle::single, std::max(durationMs, siriMinimumHoldMs)};
    if (lower == "apple_pay")
        return ButtonPress{401, ButtonPressStyle::doublePress, 0};
    return std::nullopt;
}

} // namespace orvane::simhelper
