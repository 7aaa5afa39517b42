// Stills and the stream over the scripted device.
#include "logic/base64.hpp"
#include "session_fixture.hpp"

namespace orvane::simhelper {
namespace {

using namespace std::chrono_literals;

class StreamSessionTest : public SessionTest {
protected:
    // The stream frames of the live output so far.
    std::vector<BinaryFrameReader::Frame> streamFrames(const std::string& bytes)
    {
        std::vector<BinaryFrameReader::Frame> result;
        for (auto& frame : frames(bytes, Tail::mayBeCut))
            if (frame.header.kind == FrameKind::streamFrame)
                result.push_back(std::move(frame));
        return result;
    }
    std::size_t countStreamFrames() { return streamFrames(sink.bytes()).size(); }
    void waitForStreamFrames(std::size_t count)
    {
        waitForOutput([&](const std::string& bytes) { return streamFrames(bytes).size() >= count; });
    }
};

TEST_F(StreamSessionTest, CaptureStillReportsTheUprightSourceSize)
{
    restart(ScriptedDeviceRuntime::fullProbe());
    device = runtime->addDevice("BIG", 1179, 2556);
    ASSERT_EQ(answer(R"({"cmd":"attach","udid":"BIG"})")["message"], "attached");
    auto still = answer(R"({"cmd":"capture_still","id":4})");
    ASSERT_EQ(still["message"], "frame_captured") << still.dump();
    EXPECT_EQ(still["udid"], "BIG");
    EXPECT_EQ(still["frame"]["seq"], 1);
    EXPECT_EQ(still["frame"]["width"], 1179);
    EXPECT_EQ(still["frame"]["height"], 2556);
    EXPECT_EQ(still["frame"]["mime"], "image/jpeg");
    auto jpeg = Base64::decode(still["frame"]["data"].get<std::string>());
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(jpeg->substr(0, 2), "\xff\xd8");

    // Another device named by "udid" is captured from its own display, not the attached one.
    runtime->addDevice("SMALL", 100, 50);
    auto other = answer(R"({"cmd":"capture_still","udid":"SMALL"})");
    EXPECT_EQ(other["frame"]["width"], 100);
    EXPECT_EQ(other["frame"]["height"], 50);
    EXPECT_EQ(other["udid"], "SMALL");
}

TEST_F(StreamSessionTest, CapturesInBinaryModeUseTheirOwnFrames)
{
    attach();
    answer(R"({"cmd":"set_protocol","mode":"binary"})");
    session->handleLine(R"({"cmd":"capture_still","id":5})");
    auto still = frames(sink.take());
    ASSERT_EQ(still.size(), 1u);
    EXPECT_EQ(still[0].header.kind, FrameKind::stillCapture);
    EXPECT_EQ(still[0].header.codec, FrameCodec::jpeg);
    EXPECT_EQ(still[0].header.flags, 0);
    EXPECT_EQ(still[0].header.seq, 5u);
    EXPECT_EQ(still[0].header.width, 390);
    EXPECT_EQ(still[0].header.height, 844);
    EXPECT_EQ(still[0].payload.substr(0, 2), "\xff\xd8");
    EXPECT_EQ(session->frameSeq(), 0u) << "a binary still does not count as a frame";

    session->handleLine(R"({"cmd":"capture_frame","id":6})");
    auto answerFrame = frames(sink.take());
    ASSERT_EQ(answerFrame.size(), 1u);
    EXPECT_EQ(answerFrame[0].header.kind, FrameKind::jsonMessage);
    auto body = nlohmann::json::parse(answerFrame[0].payload);
    EXPECT_EQ(body["message"], "frame_captured");
    EXPECT_EQ(body["frame"]["seq"], 1);
    EXPECT_TRUE(Base64::decode(body["frame"]["data"].get<std::string>()));
}

TEST_F(StreamSessionTest, CaptureFailuresNameTheCause)
{
    attach();
    device->display()->surface()->setReadable(false);
    EXPECT_EQ(answer(R"({"cmd":"capture_still","id":1})"), nlohmann::json::parse(R"({
        "id":1,"ok":false,"message":"Failed to create CGDataProvider from IOSurface",
        "fallback_reason":"IOSurface stream not bound; fallback to WDA/simctl","udid":"DEVICE-1"})"));
    device->display()->setSurface(nullptr);
    EXPECT_EQ(answer(R"({"cmd":"capture_frame","id":2})")["message"], "IOSurface framebuffer not bound for headless device");
    EXPECT_EQ(answer(R"({"cmd":"capture_still","udid":"NOWHERE"})")["message"], "IOSurface framebuffer not bound for headless device");
}

TEST_F(StreamSessionTest, H264StreamSendsKeyFramesOnRequestAndOnlyChangedScreens)
{
    attach();
    answer(R"({"cmd":"set_protocol","mode":"binary"})");
    session->handleLine(R"({"cmd":"start_stream","fps":30,"id":2})");
    waitForStreamFrames(1);
    auto first = streamFrames(sink.bytes());
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].header.codec, FrameCodec::h264);
    EXPECT_EQ(first[0].header.flags, FrameFlags::keyFrame);
    EXPECT_EQ(first[0].header.seq, 1u);
    EXPECT_EQ(first[0].header.width, 390);
    EXPECT_EQ(first[0].header.height, 844);
    EXPECT_EQ(first[0].payload.substr(0, 5), std::string("\0\0\0\1\x67", 5));

    // An unchanged screen sends nothing on the timer's ticks.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(countStreamFrames(), 1u);

    device->display()->paint(10, 20, 30);
    waitForStreamFrames(2);
    auto changed = streamFrames(sink.bytes());
    ASSERT_EQ(changed.size(), 2u);
    EXPECT_EQ(changed[1].header.flags & FrameFlags::keyFrame, 0);
    EXPECT_EQ(changed[1].header.seq, 2u);

    session->handleLine(R"({"cmd":"request_keyframe"})");
    waitForStreamFrames(3);
    auto requested = streamFrames(sink.bytes());
    ASSERT_EQ(requested.size(), 3u);
    EXPECT_EQ(requested[2].header.flags & FrameFlags::keyFrame, FrameFlags::keyFrame);

    session->handleLine(R"({"cmd":"set_protocol","mode":"json"})");
    sink.take();
    session->handleLine(R"({"cmd":"stop_stream"})");
    session->handleLine(R"({"cmd":"stop_stream"})");
    session->drainQueues();
    device->display()->paint(1, 2, 3);
    std::this_thread::sleep_for(100ms);
    session->drainQueues();
    EXPECT_EQ(sink.take().find("OVSH\x02"), std::string::npos) << "no stream frame after stop";
}

TEST_F(StreamSessionTest, H264InJsonModeWritesNothingButCountsFrames)
{
    attach();
    answer(R"({"cmd":"start_stream"})");
    const auto deadline = std::chrono::steady_clock::now() + 3s;
    while (session->frameSeq() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    EXPECT_EQ(session->frameSeq(), 1u);
    session->drainQueues();
    EXPECT_EQ(sink.take(), "");
}

TEST_F(StreamSessionTest, JpegStreamInJsonModeWritesFrameEvents)
{
    attach();
    auto lines = send(R"({"cmd":"start_stream","codec":"jpeg","max_dim":300})");
    // The answer and the first frame, in either order: the frame is made on the stream queue.
    ASSERT_EQ(lines.size(), 2u);
    if (lines[0].contains("event"))
        std::swap(lines[0], lines[1]);
    EXPECT_EQ(lines[0]["message"], "stream_started");
    lines.erase(lines.begin());
    EXPECT_EQ(lines[0]["event"], "frame");
    EXPECT_EQ(lines[0]["seq"], 1);
    EXPECT_EQ(lines[0]["width"], 390);
    EXPECT_EQ(lines[0]["height"], 844);
    EXPECT_EQ(lines[0]["mime"], "image/jpeg");
    EXPECT_EQ(lines[0].size(), 6u);
}

TEST_F(StreamSessionTest, PausingStopsFramesAndResumingForcesAKeyFrame)
{
    attach();
    answer(R"({"cmd":"set_protocol","mode":"binary"})");
    session->handleLine(R"({"cmd":"start_stream","fps":60})");
    waitForStreamFrames(1);
    session->handleLine(R"({"cmd":"set_stream_params","paused":true})");
    session->drainQueues();
    const auto before = countStreamFrames();
    device->display()->paint(5, 5, 5);
    std::this_thread::sleep_for(200ms);
    session->drainQueues();
    EXPECT_EQ(countStreamFrames(), before) << "a paused stream sends nothing";

    session->handleLine(R"({"cmd":"set_stream_params","paused":false,"bitrate":1})");
    waitForStreamFrames(before + 1);
    auto resumed = streamFrames(sink.bytes());
    ASSERT_GT(resumed.size(), before);
    EXPECT_EQ(resumed[before].header.flags & FrameFlags::keyFrame, FrameFlags::keyFrame);
}

TEST_F(StreamSessionTest, ASecondAttachKeepsTheStreamRunning)
{
    attach();
    answer(R"({"cmd":"set_protocol","mode":"binary"})");
    session->handleLine(R"({"cmd":"start_stream"})");
    waitForStreamFrames(1);
    session->handleLine(R"({"cmd":"attach","udid":"DEVICE-1"})");
    device->display()->paint(9, 9, 9);
    waitForStreamFrames(2);
    EXPECT_EQ(countStreamFrames(), 2u);
    EXPECT_EQ(device->display()->damageCallbackCount(), 1u) << "the damage registration stays single";
    session->handleLine(R"({"cmd":"detach"})");
    session->drainQueues();
    EXPECT_EQ(device->display()->damageCallbackCount(), 0u);
}

TEST_F(StreamSessionTest, WithoutDamageCallbacksTheTimerFindsChanges)
{
    device->display()->setSupportsDamage(false);
    attach();
    answer(R"({"cmd":"set_protocol","mode":"binary"})");
    session->handleLine(R"({"cmd":"start_stream","fps":30})");
    waitForStreamFrames(1);
    device->display()->surface()->setPixel(3, 3, 0, 0, 0);
    waitForStreamFrames(2);
    EXPECT_EQ(countStreamFrames(), 2u);
}

} // namespace
} // namespace orvane::simhelper
