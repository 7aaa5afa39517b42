#include "logic/device_orientation.hpp"

#include <gtest/gtest.h>

namespace orvane::simhelper {
namespace {

TEST(DeviceOrientationTest, RotateDirectionsGiveTheirTargetAngles)
{
    struct Case {
        const char* direction;
        std::int64_t current;
        std::optional<std::int64_t> expected;
    };
    const Case cases[] = {
        {"left", 0, 270},
        {"left", 90, 0},
        {"rotate_left", 180, 90},
        {"CCW", 270, 180},
        {"right", 270, 0},
        {"rotate_right", 0, 90},
        {"cw", 90, 180},
        {"portrait", 270, 0},
        {"landscape", 0, 90},
        {"landscape_right", 180, 90},
        {"portrait_upside_down", 0, 180},
        {"LANDSCAPE_LEFT", 0, 270},
        {"sideways", 90, std::nullopt},
        {"", 0, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DeviceOrientation::targetAngle(c.direction, c.current), c.expected) << c.direction;
}

TEST(DeviceOrientationTest, MotionVectorsPerAngle)
{
    EXPECT_EQ(DeviceOrientation::motionVector(0), (std::array<double, 3>{0, -1, 0}));
    EXPECT_EQ(DeviceOrientation::motionVector(90), (std::array<double, 3>{1, 0, 0}));
    EXPECT_EQ(DeviceOrientation::motionVector(180), (std::array<double, 3>{0, 1, 0}));
    EXPECT_EQ(DeviceOrientation::motionVector(270), (std::array<double, 3>{-1, 0, 0}));
}

TEST(DeviceOrientationTest, TouchesMapThroughTheRotationAndAreClamped)
{
    struct Case {
        ScreenPoint upright;
        std::int64_t angle;
        ScreenPoint native;
    };
    const Case cases[] = {
        {{0.25, 0.75}, 0, {0.25, 0.75}},
        {{0.25, 0.75}, 90, {0.75, 0.75}},
        {{0.25, 0.75}, 180, {0.75, 0.25}},
        {{0.25, 0.75}, 270, {0.25, 0.25}},
        {{1.7, 0.5}, 0, {1.0, 0.5}},
        {{-0.2, 0.5}, 0, {0.0, 0.5}},
        {{1.7, -3}, 90, {0.0, 0.0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DeviceOrientation::uprightToNative(c.upright, c.angle), c.native) << c.angle;
        if (c.upright.x >= 0 && c.upright.x <= 1 && c.upright.y >= 0 && c.upright.y <= 1) {
            EXPECT_EQ(DeviceOrientation::nativeToUpright(c.native, c.angle), c.upright) << c.angle;
        }
    }
}

TEST(DeviceOrientationTest, BackboardOrientationParsesTheLastWord)
{
    struct Case {
        std::string text;
        std::optional<std::int64_t> angle;
    };
    const Case cases[] = {
        {"1", 0},
        {"2", 180},
        {"3", 270},
        {"4", 90},
        {"com.apple.backboardd.orientation 4\n", 90},
        {"   state  is   3  ", 270},
        {"+4", 90},
        {"04", 90},
        {"0", std::nullopt},
        {"5", std::nullopt},
        {"-1", std::nullopt},
        {"+-4", std::nullopt},
        {"value\t4", std::nullopt},
        {"4x", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"", std::nullopt},
        {" \n ", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DeviceOrientation::parseBackboardOrientation(c.text), c.angle) << c.text;
    for (std::int64_t angle : {0, 90, 180, 270})
        EXPECT_EQ(DeviceOrientation::parseBackboardOrientation(std::to_string(DeviceOrientation::backboardValueForAngle(angle))), angle);
}

TEST(DeviceOrientationTest, AnglesNormaliseIntoOneTurn)
{
    EXPECT_EQ(DeviceOrientation::normalizedAngle(-90), 270);
    EXPECT_EQ(DeviceOrientation::normalizedAngle(450), 90);
    EXPECT_EQ(DeviceOrientation::normalizedAngle(-720), 0);
    EXPECT_EQ(DeviceOrientation::uprightSize({1179, 2556}, 90), (PixelSize{2556, 1179}));
    EXPECT_EQ(DeviceOrientation::uprightSize({1179, 2556}, 180), (PixelSize{1179, 2556}));
}

} // namespace
} // namespace orvane::simhelper
