#include "logic/command_parameters.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace orvane::simhelper {

std::optional<ParsedCommand> CommandParameters::parseCommandLine(std::string_view line)
{
    auto value = nlohmann::json::parse(line.begin(), line.end(), nullptr, false);
    if (value.is_discarded() || !value.is_object())
        return std::nullopt;
    auto cmd = stringParameter(value, "cmd");
    if (!cmd)
        return std::nullopt;
    ParsedCommand command;
    command.cmd = std::move(*cmd);
    command.id = integerParameter(value, "id");
    command.parameters = std::move(value);
    return command;
}

std::optional<std::string> CommandParameters::stringParameter(const nlohmann::json& object, const char* key)
{
    auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return it->get<std::string>();
}

std::optional<std::int64_t> CommandParameters::integerParameter(const nlohmann::json& object, const char* key)
{
    auto it = object.find(key);
    if (it == object.end())
        return std::nullopt;
    if (it->is_number_integer() && !it->is_number_unsigned())
        return it->get<std::int64_t>();
    if (it->is_number_unsigned()) {
        auto value = it->get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(INT64_MAX))
            return std::nullopt;
        return static_cast<std::int64_t>(value);
    }
    if (it->is_number_float()) {
        double value = it->get<double>();
        // 2^63 is the first double past the signed 64-bit range. An integer literal in range is
        // never a float here, so -2^63 as a float is a literal below the range rounded up to it.
        if (!std::isfinite(value) || std::trunc(value) != value || value <= -9223372036854775808.0 || value >= 9223372036854775808.0)
            return std::nullopt;
        return static_cast<std::int64_t>(value);
    }
    return std::nullopt;
}

std::optional<double> CommandParameters::numberParameter(const nlohmann::json& object, const char* key)
{
    auto it = object.find(key);
    if (it == object.end() || !it->is_number())
        return std::nullopt;
    return it->get<double>();
}

std::optional<bool> CommandParameters::boolParameter(const nlohmann::json& object, const char* key)
{
    auto it = object.find(key);
    if (it == object.end() || !it->is_boolean())
        return std::nullopt;
    return it->get<bool>();
}

std::vector<std::string> CommandParameters::stringListParameter(const nlohmann::json& object, const char* key)
{
    std::vector<std::string> values;
    auto it = object.find(key);
    if (it == object.end() || !it->is_array())
        return values;
    for (const auto& entry : *it)
        if (entry.is_string())
            values.push_back(entry.get<std::string>());
    return values;
}

std::int64_t CommandParameters::clampFps(std::int64_t fps)
{
    return std::clamp(fps, minimumFps, maximumFps);
}
std::int64_t CommandParameters::clampMaxDim(std::int64_t maxDim)
{
    return std::clamp(maxDim, minimumMaxDim, maximumMaxDim);
}
std::int64_t CommandParameters::clampBitrate(std::int64_t bitrate)
{
    return std::clamp(bitrate, minimumBitrate, maximumBitrate);
}
std::int64_t CommandParameters::clampButtonDurationMs(std::int64_t durationMs)
{
    return std::clamp(durationMs, minimumButtonDurationMs, maximumButtonDurationMs);
}

namespace {

// Space separators (Zs), tab and the line breaks, as the platform's white space and newline set.
bool isUnicodeWhitespace(char32_t c)
{
    static constexpr std::array<char32_t, 8> singles = {0x20, 0x85, 0xA0, 0x1680, 0x2028, 0x2029, 0x205F, 0x3000};
    if (c >= 0x09 && c <= 0x0D)
        return true;
    if (c >= 0x2000 && c <= 0x200A)
        return true;
    if (c == 0x202F)
        return true;
    return std::find(singles.begin(), singles.end(), c) != singles.end();
}

// Decodes the code point starting at `at`; returns its length, or 0 for a malformed sequence.
std::size_t decodeAt(std::string_view text, std::size_t at, char32_t& c)
{
    auto byte = static_cast<unsigned char>(text[at]);
    std::size_t length = byte < 0x80 ? 1 : (byte >> 5) == 0x6 ? 2 : (byte >> 4) == 0xE ? 3 : (byte >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || at + length > text.size())
        return 0;
    c = length == 1 ? byte : length == 2 ? (byte & 0x1F) : length == 3 ? (byte & 0x0F) : (byte & 0x07);
    for (std::size_t i = 1; i < length; ++i) {
        auto next = static_cast<unsigned char>(text[at + i]);
        if ((next >> 6) != 0x2)
            return 0;
        c = (c << 6) | (next & 0x3F);
    }
    return length;
}

} // namespace

std::string_view UnicodeWhitespace::trim(std::string_view text)
{
    std::size_t begin = 0;
    while (begin < text.size()) {
        char32_t c = 0;
        std::size_t length = decodeAt(text, begin, c);
        if (length == 0 || !isUnicodeWhitespace(c))
            break;
        begin += length;
    }
    std::size_t end = text.size();
    while (end > begin) {
        // Step back to the start of the last code point.
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(text[start]) >> 6) == 0x2)
            --start;
        char32_t c = 0;
        if (decodeAt(text, start, c) != end - start || !isUnicodeWhitespace(c))
            break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

} // namespace orvane::simhelper
