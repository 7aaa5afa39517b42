#pragma once
// Angles of the device: the rotate directions, the motion vector sent for each angle, the
// mapping of upright touch fractions to the device's native frame, and the orientation state
// the device reports ("1" to "4"). Angles are degrees: 0, 90, 180 or 270.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

namespace orvane::simhelper {

struct ScreenPoint {
    double x = 0;
    double y = 0;
    bool operator==(const ScreenPoint&) const = default;
};

struct PixelSize {
    std::int64_t width = 0;
    std::int64_t height = 0;
    bool operator==(const PixelSize&) const = default;
};

namespace DeviceOrientation {

// Any angle brought into 0...359 (a negative remainder gets 360 added).
std::int64_t normalizedAngle(std::int64_t angle);
bool isQuarterTurn(std::int64_t angle); // 90 or 270

// Directions compared after lowercasing; nothing for unknown directions.
std::optional<std::int64_t> targetAngle(std::string_view direction, std::int64_t currentAngle);
// The device-motion vector for a target angle: 0 → (0, −1, 0), 90 → (1, 0, 0), ...
std::array<double, 3> motionVector(std::int64_t angle);

// A touch given as fractions of the upright screen, clamped to 0...1 and mapped to the
// device's native frame.
ScreenPoint uprightToNative(ScreenPoint upright, std::int64_t angle);
// The inverse: a point of the native frame as fractions of the upright screen.
ScreenPoint nativeToUpright(ScreenPoint native, std::int64_t angle);

// The upright size of a native framebuffer: width and height swapped at 90 and 270.
PixelSize uprightSize(PixelSize native, std::int64_t angle);

// The device's orientation state: the last space-separated word of the query's output,
// 1 → 0, 2 → 180, 3 → 270, 4 → 90; nothing for anything else.
std::optional<std::int64_t> parseBackboardOrientation(std::string_view text);
// The state value a device reports for an angle (the inverse of the table above).
int backboardValueForAngle(std::int64_t angle);

} // namespace DeviceOrientation

} // namespace orvane::simhelper
