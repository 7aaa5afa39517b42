#include "logic/binary_frame.hpp"

#include <gtest/gtest.h>

namespace orvane::simhelper {
namespace {

std::string bytesOf(const std::array<std::uint8_t, binaryFrameHeaderBytes>& header)
{
    return std::string(reinterpret_cast<const char*>(header.data()), header.size());
}

TEST(BinaryFrameTest, HeaderBytesAreExactAndBigEndian)
{
    struct Case {
        const char* name;
        FrameKind kind;
        FrameCodec codec;
        std::uint8_t flags;
        std::uint64_t seq;
        std::int64_t width;
        std::int64_t height;
        std::size_t length;
        std::string expected;
    };
    using namespace std::string_literals;
    const Case cases[] = {
        {"json answer with id 42", FrameKind::jsonMessage, FrameCodec::none, 0, 42, 0, 0, 17,
            "OVSH\x01\x00\x00\x00"s + "\0\0\0\0\0\0\0\x2a"s + "\0\0\0\0"s + "\0\0\0\x11"s},
        {"h264 key frame, landscape", FrameKind::streamFrame, FrameCodec::h264, 5, 0x0102030405060708, 1280, 590, 0x01020304,
            "OVSH\x02\x04\x05\x00"s + "\x01\x02\x03\x04\x05\x06\x07\x08"s + "\x05\x00\x02\x4e"s + "\x01\x02\x03\x04"s},
        {"still capture, sizes clamped", FrameKind::stillCapture, FrameCodec::jpeg, 0, 5, -3, 70000, 0,
            "OVSH\x03\x02\x00\x00"s + "\0\0\0\0\0\0\0\x05"s + "\x00\x00\xff\xff"s + "\0\0\0\0"s},
        {"surface changed", FrameKind::surfaceChanged, FrameCodec::none, 4, 9, 844, 390, 3,
            "OVSH\x04\x00\x04\x00"s + "\0\0\0\0\0\0\0\x09"s + "\x03\x4c\x01\x86"s + "\0\0\0\x03"s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto header = BinaryFrame::encodeHeader(c.kind, c.codec, c.flags, c.seq, c.width, c.height, c.length);
        ASSERT_TRUE(header);
        EXPECT_EQ(bytesOf(*header), c.expected);
    }
}

TEST(BinaryFrameTest, PayloadOfFourGibibytesCannotBeFramed)
{
    EXPECT_FALSE(BinaryFrame::encodeHeader(FrameKind::streamFrame, FrameCodec::h264, 0, 1, 1, 1, 0x100000000ull));
    EXPECT_TRUE(BinaryFrame::encodeHeader(FrameKind::streamFrame, FrameCodec::h264, 0, 1, 1, 1, 0xffffffffull));
}

TEST(BinaryFrameTest, FlagsAndDimensionClamps)
{
    EXPECT_EQ(FrameFlags::forPicture(true, 1280, 590), 5);
    EXPECT_EQ(FrameFlags::forPicture(true, 590, 1280), 1);
    EXPECT_EQ(FrameFlags::forPicture(false, 800, 800), 0);
    EXPECT_EQ(FrameFlags::forPicture(false, 801, 800), 4);
    EXPECT_EQ(BinaryFrame::clampDimension(-1), 0);
    EXPECT_EQ(BinaryFrame::clampDimension(65535), 65535);
    EXPECT_EQ(BinaryFrame::clampDimension(65536), 65535);
    EXPECT_EQ(BinaryFrame::seqForCommandId(std::nullopt), 0u);
    EXPECT_EQ(BinaryFrame::seqForCommandId(-1), 0xffffffffffffffffull);
}

std::string frame(FrameKind kind, FrameCodec codec, std::uint64_t seq, const std::string& payload)
{
    auto header = BinaryFrame::encodeHeader(kind, codec, 1, seq, 10, 20, payload.size());
    return bytesOf(*header) + payload;
}

TEST(BinaryFrameReaderTest, ConsumesARecordedStreamToItsEndInAnyChunking)
{
    const std::string recorded = frame(FrameKind::jsonMessage, FrameCodec::none, 1, R"({"ok":true})")
        + frame(FrameKind::streamFrame, FrameCodec::h264, 2, std::string(3000, 'x'))
        + frame(FrameKind::surfaceChanged, FrameCodec::none, 2, "");
    for (std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{24}, recorded.size()}) {
        SCOPED_TRACE(chunk);
        BinaryFrameReader reader;
        std::vector<BinaryFrameReader::Frame> frames;
        for (std::size_t at = 0; at < recorded.size(); at += chunk) {
            reader.feed(std::string_view(recorded).substr(at, chunk));
            BinaryFrameReader::Frame next;
            while (reader.next(next) == BinaryFrameReader::ReadResult::frame)
                frames.push_back(next);
        }
        ASSERT_EQ(frames.size(), 3u);
        EXPECT_EQ(frames[0].payload, R"({"ok":true})");
        EXPECT_EQ(frames[1].header.kind, FrameKind::streamFrame);
        EXPECT_EQ(frames[1].header.codec, FrameCodec::h264);
        EXPECT_EQ(frames[1].header.seq, 2u);
        EXPECT_EQ(frames[1].header.width, 10);
        EXPECT_EQ(frames[1].header.height, 20);
        EXPECT_EQ(frames[1].payload.size(), 3000u);
        EXPECT_EQ(frames[2].header.kind, FrameKind::surfaceChanged);
        EXPECT_TRUE(frames[2].payload.empty());
        EXPECT_EQ(reader.bufferedBytes(), 0u);
    }
}

TEST(BinaryFrameReaderTest, AStreamOutOfStepIsAnError)
{
    BinaryFrameReader reader;
    reader.feed("{\"ok\":true}\n" + std::string(30, ' '));
    BinaryFrameReader::Frame next;
    EXPECT_EQ(reader.next(next), BinaryFrameReader::ReadResult::error);
}

} // namespace
} // namespace orvane::simhelper
