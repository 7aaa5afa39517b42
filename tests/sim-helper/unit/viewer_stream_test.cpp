// The viewer's stream plumbing: the bounded frame history, which frames reach a browser, and
// which codec the helper streams for the browsers watching.
#include "viewer/stream_frame_history.hpp"
#include "viewer/viewer_stream_policy.hpp"

#include <gtest/gtest.h>

namespace orvane::simhelper {
namespace {

BinaryFrameHeader streamFrame(std::uint64_t seq, FrameCodec codec, bool key = false)
{
    BinaryFrameHeader header;
    header.kind = FrameKind::streamFrame;
    header.codec = codec;
    header.flags = key ? FrameFlags::keyFrame : 0;
    header.seq = seq;
    header.width = 390;
    header.height = 844;
    return header;
}

std::vector<std::uint64_t> seqsOf(const StreamFrameHistory::Batch& batch)
{
    std::vector<std::uint64_t> seqs;
    for (const auto& frame : batch.frames)
        seqs.push_back(frame.header.seq);
    return seqs;
}

TEST(StreamFrameHistoryTest, KeepsTheNewestFramesWithinBothBoundsAndSaysWhatWasMissed)
{
    StreamFrameHistory byCount(3, 1 << 20);
    for (std::uint64_t seq = 1; seq <= 5; ++seq)
        byCount.add(streamFrame(seq, FrameCodec::h264), "unit");
    struct Case {
        std::uint64_t afterSeq;
        std::vector<std::uint64_t> seqs;
        bool missed;
    };
    const Case cases[] = {
        {0, {3, 4, 5}, true},
        {1, {3, 4, 5}, true},
        {2, {3, 4, 5}, false},
        {4, {5}, false},
        {5, {}, false},
    };
    for (const auto& c : cases) {
        const auto batch = byCount.after(c.afterSeq);
        EXPECT_EQ(seqsOf(batch), c.seqs) << "after " << c.afterSeq;
        EXPECT_EQ(batch.missed, c.missed) << "after " << c.afterSeq;
    }
    EXPECT_EQ(byCount.latestSeq(), 5u);

    // Two 24 + 100 byte frames fit in 300 bytes, three do not; a frame larger than the bound
    // alone still stays, as the newest.
    StreamFrameHistory byBytes(100, 300);
    for (std::uint64_t seq = 1; seq <= 3; ++seq)
        byBytes.add(streamFrame(seq, FrameCodec::jpeg), std::string(100, 'j'));
    EXPECT_EQ(seqsOf(byBytes.after(0)), (std::vector<std::uint64_t>{2, 3}));
    EXPECT_EQ(byBytes.keptBytes(), 248u);
    byBytes.add(streamFrame(4, FrameCodec::jpeg), std::string(1000, 'j'));
    EXPECT_EQ(seqsOf(byBytes.after(0)), (std::vector<std::uint64_t>{4}));
    EXPECT_EQ(byBytes.keptBytes(), 1024u);
}

TEST(StreamFrameHistoryTest, KeepsEachFrameAsTheHelperFramedIt)
{
    StreamFrameHistory history;
    const auto header = streamFrame(7, FrameCodec::h264, true);
    history.add(header, std::string("\0\0\0\1\x67", 5));
    BinaryFrameReader reader;
    reader.feed(*history.after(0).frames.at(0).bytes);
    BinaryFrameReader::Frame frame;
    ASSERT_EQ(reader.next(frame), BinaryFrameReader::ReadResult::frame);
    auto expected = header;
    expected.length = 5;
    EXPECT_EQ(frame.header, expected);
    EXPECT_EQ(frame.payload, std::string("\0\0\0\1\x67", 5));
    EXPECT_EQ(reader.bufferedBytes(), 0u);
}

TEST(ViewerStreamPolicyTest, ABrowserStartsAndRestartsAtAKeyFrame)
{
    BinaryFrameHeader surfaceChanged = streamFrame(9, FrameCodec::none);
    surfaceChanged.kind = FrameKind::surfaceChanged;
    struct Step {
        BinaryFrameHeader header;
        bool missed;
        bool forwarded;
    };
    const Step steps[] = {
        {streamFrame(1, FrameCodec::h264), false, false},      // no key frame yet
        {streamFrame(2, FrameCodec::jpeg), false, true},       // JPEG stands alone
        {streamFrame(3, FrameCodec::h264, true), false, true}, // the start
        {streamFrame(4, FrameCodec::h264), false, true},
        {streamFrame(6, FrameCodec::h264), true, false}, // frame 5 was missed
        {streamFrame(7, FrameCodec::h264), false, false},
        {streamFrame(8, FrameCodec::h264, true), false, true}, // started again
        {surfaceChanged, false, false},
        {streamFrame(10, FrameCodec::h264), false, true},
    };
    ViewerStreamPolicy::ViewerState state;
    for (const auto& step : steps)
        EXPECT_EQ(ViewerStreamPolicy::shouldForward(state, step.header, step.missed), step.forwarded) << "seq " << step.header.seq;
}

TEST(ViewerStreamPolicyTest, TheStreamIsJpegWhileAnyBrowserNeedsIt)
{
    struct Case {
        int h264Viewers;
        int jpegViewers;
        StreamCodec current;
        StreamCodec expected;
    };
    const Case cases[] = {
        {1, 0, StreamCodec::jpeg, StreamCodec::h264},
        {2, 1, StreamCodec::h264, StreamCodec::jpeg},
        {0, 1, StreamCodec::h264, StreamCodec::jpeg},
        {0, 0, StreamCodec::h264, StreamCodec::h264},
        {0, 0, StreamCodec::jpeg, StreamCodec::jpeg},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ViewerStreamPolicy::streamCodecFor(c.h264Viewers, c.jpegViewers, c.current), c.expected)
            << c.h264Viewers << " H.264, " << c.jpegViewers << " JPEG";
    for (auto codec : {StreamCodec::h264, StreamCodec::jpeg})
        EXPECT_EQ(ViewerStreamPolicy::parseCodec(ViewerStreamPolicy::codecName(codec)), codec);
    EXPECT_EQ(ViewerStreamPolicy::parseCodec("H264"), std::nullopt);
    EXPECT_EQ(ViewerStreamPolicy::parseCodec(""), std::nullopt);
}

} // namespace
} // namespace orvane::simhelper
