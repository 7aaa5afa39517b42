// Pacing, encoded sizes, Annex-B conversion and Base64: the pure parts of the stream.
#include <gtest/gtest.h>

#include "logic/annex_b.hpp"
#include "logic/base64.hpp"
#include "logic/encoder_geometry.hpp"
#include "logic/stream_pacing.hpp"

namespace orvane::simhelper {
namespace {

TEST(StreamPacingTest, TimerPeriodAndMinimumInterval)
{
    struct Case {
        bool damage;
        std::int64_t fps;
        std::int64_t periodMs;
        std::uint64_t intervalNs;
    };
    const Case cases[] = {
        {false, 30, 33, 33333333},
        {false, 100, 16, 10000000},
        {false, 62, 16, 16129032},
        {false, 63, 16, 15873015},
        {true, 30, 50, 33333333},
        {false, 1, 1000, 1000000000},
        {false, 0, 1000, 1000000000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StreamPacing::timerPeriodMs(c.damage, c.fps), c.periodMs) << c.fps;
        EXPECT_EQ(StreamPacing::minimumIntervalNs(c.fps), c.intervalNs) << c.fps;
    }
}

TEST(StreamPacingTest, EmitsOnChangedSeedsNotSoonerThanTheInterval)
{
    const StreamPacing::EmissionState sent{false, 7, 1000000000};
    const std::uint64_t later = 1000000000 + 20000000;
    EXPECT_FALSE(StreamPacing::shouldEmit(sent, false, 7, later, 60)) << "unchanged seed";
    EXPECT_TRUE(StreamPacing::shouldEmit(sent, false, 8, later, 60));
    EXPECT_FALSE(StreamPacing::shouldEmit(sent, false, 8, 1000000000 + 10000000, 60)) << "too soon";
    EXPECT_TRUE(StreamPacing::shouldEmit(sent, true, 7, 1000000000, 60)) << "forced";
    EXPECT_TRUE(StreamPacing::shouldEmit({true, 7, 1000000000}, false, 7, 1000000000, 60)) << "pending key frame";
    EXPECT_FALSE(StreamPacing::shouldEmit(sent, false, 8, 5, 60)) << "clock before the last frame";
}

TEST(StreamPacingTest, AChangeThatCameTooSoonWaitsForTheRestOfTheInterval)
{
    const StreamPacing::EmissionState sent{false, 7, 1000000000};
    EXPECT_EQ(StreamPacing::deferralNs(sent, 8, 1000000000 + 10000000, 60), 16666666u - 10000000u);
    EXPECT_EQ(StreamPacing::deferralNs(sent, 7, 1000000000 + 10000000, 60), std::nullopt) << "no change";
    EXPECT_EQ(StreamPacing::deferralNs(sent, 8, 1000000000 + 20000000, 60), std::nullopt) << "may go now";
}

TEST(StreamPacingTest, LateWakeUpsAreBookedAtTheEndOfTheInterval)
{
    const std::uint64_t interval = 16666666;
    const std::uint64_t last = 1000000000;
    EXPECT_EQ(StreamPacing::sentTimestampNs(0, 5, 60), 5u) << "the first frame";
    EXPECT_EQ(StreamPacing::sentTimestampNs(last, last + interval + 900000, 60), last + interval) << "late by 0.9 ms";
    EXPECT_EQ(StreamPacing::sentTimestampNs(last, last + interval + 5000000, 60), last + interval + 5000000)
        << "a frame after a pause starts a new cadence";
    EXPECT_EQ(StreamPacing::sentTimestampNs(last, last + 1000, 60), last + 1000) << "a forced early frame";
}

TEST(EncoderGeometryTest, TargetSizes)
{
    struct Case {
        PixelSize source;
        std::int64_t maxDim;
        std::int64_t rotation;
        PixelSize expected;
    };
    const Case cases[] = {
        {{1179, 2556}, 1280, 0, {590, 1280}},
        {{1179, 2556}, 1280, 90, {1280, 590}},
        {{1181, 2556}, 1280, 0, {590, 1280}}, // 591.4 rounds to 591, an odd side: one pixel less
        {{390, 844}, 1280, 0, {390, 844}},
        {{391, 845}, 1280, 0, {390, 844}}, // own size, rounded down to even
        {{1179, 2556}, 10, 0, {30, 64}},   // maxDim 10 counts as 64
        {{1, 1}, 1280, 0, {2, 2}},
        {{1280, 800}, 1280, 270, {800, 1280}},
    };
    for (const auto& c : cases) {
        const auto size = EncoderGeometry::targetSize(c.source, c.maxDim, c.rotation);
        EXPECT_EQ(size, c.expected) << c.source.width << "x" << c.source.height << " " << c.rotation;
    }
}

TEST(AnnexBTest, LengthPrefixedUnitsBecomeStartCodedUnits)
{
    using namespace std::string_literals;
    std::string out;
    AnnexB::appendNal(out, "\x67\x42"s);
    AnnexB::appendNal(out, "");
    AnnexB::appendLengthPrefixed(out, "\0\0\0\x02\x65\x88"s + "\0\0\0\x01\x41"s);
    EXPECT_EQ(out, "\0\0\0\x01\x67\x42"s + "\0\0\0\x01\x65\x88"s + "\0\0\0\x01\x41"s);

    std::string truncated;
    AnnexB::appendLengthPrefixed(truncated, "\0\0\0\x01\x41"s + "\0\0\0\x09\x41"s + "\0\0\0\x01\x42"s);
    EXPECT_EQ(truncated, "\0\0\0\x01\x41"s) << "a unit running past the end stops the walk";
    std::string zero;
    AnnexB::appendLengthPrefixed(zero, "\0\0\0\0\0\0\0\x01\x41"s);
    EXPECT_TRUE(zero.empty()) << "a zero length stops the walk";
}

TEST(Base64Test, EncodesAndDecodesStandardPaddedText)
{
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {std::string("\xff\xfe\x00\x01", 4), "//4AAQ=="},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(Base64::encode(bytes), text);
        EXPECT_EQ(Base64::decode(text), bytes);
    }
    EXPECT_EQ(Base64::decode("Zg="), std::nullopt);
    EXPECT_EQ(Base64::decode("Z=g="), std::nullopt);
    EXPECT_EQ(Base64::decode("Zm9v\n"), std::nullopt);
}

} // namespace
} // namespace orvane::simhelper
