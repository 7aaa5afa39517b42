#include "logic/device_orientation.hpp"

#include <algorithm>
#include <charconv>
#include <string>
#include <vector>

#include "logic/command_parameters.hpp"
#include "logic/hid_usage_table.hpp"

namespace orvane::simhelper {

std::int64_t DeviceOrientation::normalizedAngle(std::int64_t angle)
{
    std::int64_t rest = angle % 360;
    return rest < 0 ? rest + 360 : rest;
}

bool DeviceOrientation::isQuarterTurn(std::int64_t angle)
{
    return angle == 90 || angle == 270;
}

std::optional<std::int64_t> DeviceOrientation::targetAngle(std::string_view direction, std::int64_t currentAngle)
{
    const std::string lower = HidUsageTable::lowercased(direction);
    if (lower == "left" || lower == "rotate_left" || lower == "ccw")
        return normalizedAngle(currentAngle + 270);
    if (lower == "right" || lower == "rotate_right" || lower == "cw")
        return normalizedAngle(currentAngle + 90);
    if (lower == "portrait")
        return 0;
    if (lower == "landscape" || lower == "landscape_right")
        return 90;
    if (lower == "portrait_upside_down")
        return 180;
    if (lower == "landscape_left")
        return 270;
    return std::nullopt;
}

std::array<double, 3> DeviceOrientation::motionVector(std::int64_t angle)
{
    switch (normalizedAngle(angle)) {
    case 90:
        return {1, 0, 0};
    case 180:
        return {0, 1, 0};
    case 270:
        return {-1, 0, 0};
    default:
        return {0, -1, 0};
    }
}

ScreenPoint DeviceOrientation::uprightToNative(ScreenPoint upright, std::int64_t angle)
{
    const double x = std::clamp(upright.x, 0.0, 1.0);
    const double y = std::clamp(upright.y, 0.0, 1.0);
    switch (angle) {
    case 90:
        return {y, 1 - x};
    case 180:
        return {1 - x, 1 - y};
    case 270:
        return {1 - y, x};
    default:
        return {x, y};
    }
}

ScreenPoint DeviceOrientation::nativeToUpright(ScreenPoint native, std::int64_t angle)
{
    switch (angle) {
    case 90:
        return {1 - native.y, native.x};
    case 180:
        return {1 - native.x, 1 - native.y};
    case 270:
        return {native.y, 1 - native.x};
    default:
        return native;
    }
}

PixelSize DeviceOrientation::uprightSize(PixelSize native, std::int64_t angle)
{
    return isQuarterTurn(angle) ? PixelSize{native.height, native.width} : native;
}

std::optional<std::int64_t> DeviceOrientation::parseBackboardOrientation(std::string_view text)
{
    const std::string_view trimmed = UnicodeWhitespace::trim(text);
    // Only U+0020 separates words: a tab before the number leaves a single piece.
    std::string_view last;
    for (std::size_t at = 0; at < trimmed.size();) {
        const std::size_t end = std::min(trimmed.find(' ', at), trimmed.size());
        if (end > at)
            last = trimmed.substr(at, end - at);
        at = end + 1;
    }
    if (last.empty())
        return std::nullopt;
    std::string_view digits = last;
    if (digits.front() == '+')
        digits.remove_prefix(1);
    // from_chars accepts a leading minus itself; a second sign is left over and rejected.
    if (digits.empty() || digits.front() == '+')
        return std::nullopt;
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    switch (value) {
    case 1:
        return 0;
    case 2:
        return 180;
    case 3:
        return 270;
    case 4:
        return 90;
    default:
        return std::nullopt;
    }
}

int DeviceOrientation::backboardValueForAngle(std::int64_t angle)
{
    switch (normalizedAngle(angle)) {
    case 90:
        return 4;
    case 180:
        return 2;
    case 270:
        return 3;
    default:
        return 1;
    }
}

} // namespace orvane::simhelper
