// The helper on a real device display: a private headless desktop (Xvfb, openbox, D-Bus,
// AT-SPI) whose display name is the UDID, with real applications on it.
#include <sys/prctl.h>
#include <sys/wait.h>

#include <atomic>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include "helper_process.hpp"
#include "screen_painter.hpp"
#include "logic/base64.hpp"
#include "support/headless_desktop.hpp"

namespace orvane::simhelper {
namespace {

using namespace std::chrono_literals;

struct JpegSize {
    int width = 0;
    int height = 0;
};

std::optional<JpegSize> jpegSize(const std::string& bytes)
{
    tjhandle handle = tjInitDecompress();
    JpegSize size;
    int subsampling = 0;
    int colorspace = 0;
    const bool ok = tjDecompressHeader3(handle, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), &size.width,
                        &size.height, &subsampling, &colorspace)
        == 0;
    tjDestroy(handle);
    if (!ok)
        return std::nullopt;
    return size;
}

class DeviceDisplayTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        testing::HeadlessDesktopOptions options;
        options.width = 390;
        options.height = 844;
        std::string error;
        desktop = testing::HeadlessDesktop::start(options, error).release();
        ASSERT_NE(desktop, nullptr) << error;
    }
    static void TearDownTestSuite()
    {
        delete desktop;
        desktop = nullptr;
    }

    void SetUp() override
    {
        ASSERT_NE(desktop, nullptr);
        std::string error;
        helper = HelperProcess::start(desktop->environment(), error);
        ASSERT_NE(helper, nullptr) << error;
    }

    void attach()
    {
        auto attached = helper->ask(R"({"cmd":"attach","udid":")" + desktop->display() + R"(","id":1})");
        ASSERT_EQ(attached["message"], "attached") << attached.dump();
        EXPECT_EQ(attached["width"], 390);
        EXPECT_EQ(attached["height"], 844);
        EXPECT_EQ(attached["orientation"], "portrait");
    }

    void expectCleanExit()
    {
        helper->closeInput();
        EXPECT_EQ(helper->exitCode(5000ms), 0);
    }

    static testing::HeadlessDesktop* desktop;
    std::unique_ptr<HelperProcess> helper;
};

testing::HeadlessDesktop* DeviceDisplayTest::desktop = nullptr;

TEST_F(DeviceDisplayTest, ProbeReportsTheDisplayCapabilities)
{
    auto probe = helper->ask(R"({"cmd":"probe"})");
    EXPECT_EQ(probe["ok"], true);
    EXPECT_EQ(probe["capabilities"]["surface_capture"], true);
    EXPECT_EQ(probe["capabilities"]["hid_input"], true);
    EXPECT_EQ(probe["capabilities"]["damage_callback"], true);
    EXPECT_EQ(probe["capabilities"]["h264_hw_encode"], false);
    EXPECT_EQ(probe["capabilities"]["ax_tree"], true) << "the desktop runs an AT-SPI bus";
    EXPECT_EQ(probe["capabilities"]["pasteboard_sync"], true);
    EXPECT_EQ(probe.count("fallback_reason"), 0u) << probe.dump();
    EXPECT_EQ(probe["capabilities"]["hid_rotate"], false) << "Xvfb has no RandR rotation";
    expectCleanExit();
}

TEST_F(DeviceDisplayTest, CaptureStillDecodesInBothFramings)
{
    attach();
    auto still = helper->ask(R"({"cmd":"capture_still","id":2,"max_dim":400})");
    ASSERT_EQ(still["message"], "frame_captured") << still.dump();
    EXPECT_EQ(still["frame"]["width"], 390);
    EXPECT_EQ(still["frame"]["height"], 844);
    auto jpeg = Base64::decode(still["frame"]["data"].get<std::string>());
    ASSERT_TRUE(jpeg);
    auto size = jpegSize(*jpeg);
    ASSERT_TRUE(size);
    EXPECT_EQ(size->height, 400);
    EXPECT_EQ(size->width, 185);

    EXPECT_EQ(helper->ask(R"({"cmd":"set_protocol","mode":"binary"})")["message"], "protocol_binary");
    helper->send(R"({"cmd":"capture_still","id":5})");
    auto frame = helper->readFrame();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->header.kind, FrameKind::stillCapture);
    EXPECT_EQ(frame->header.codec, FrameCodec::jpeg);
    EXPECT_EQ(frame->header.seq, 5u);
    EXPECT_EQ(frame->header.width, 390);
    EXPECT_EQ(frame->header.height, 844);
    size = jpegSize(frame->payload);
    ASSERT_TRUE(size);
    EXPECT_EQ(size->width, 390);
    EXPECT_EQ(size->height, 844);

    helper->send(R"({"cmd":"ping","id":6})");
    auto pong = helper->readFrame();
    ASSERT_TRUE(pong);
    EXPECT_EQ(pong->header.kind, FrameKind::jsonMessage);
    EXPECT_EQ(pong->header.seq, 6u);
    EXPECT_EQ(nlohmann::json::parse(pong->payload)["message"], "pong");
    expectCleanExit();
}

TEST_F(DeviceDisplayTest, H264StreamDecodesAndFollowsTheScreen)
{
    attach();
    EXPECT_EQ(helper->ask(R"({"cmd":"set_protocol","mode":"binary"})")["message"], "protocol_binary");
    constexpr int fps = 30;
    constexpr auto animated = 10s;
    ScreenPainter painter(desktop->display());
    helper->send(R"({"cmd":"start_stream","fps":30,"codec":"h264","id":7})");
    auto started = helper->readFrame();
    ASSERT_TRUE(started);
    EXPECT_EQ(nlohmann::json::parse(started->payload)["message"], "stream_started");

    painter.start(10ms);
    std::string stream;
    int frames = 0;
    int keyframes = 0;
    const auto end = std::chrono::steady_clock::now() + animated;
    while (std::chrono::steady_clock::now() < end) {
        auto frame = helper->readFrame(1000ms);
        ASSERT_TRUE(frame) << "no frame while the screen changes";
        ASSERT_EQ(frame->header.kind, FrameKind::streamFrame);
        ASSERT_EQ(frame->header.codec, FrameCodec::h264);
        EXPECT_EQ(frame->header.seq, static_cast<std::uint64_t>(frames + 1));
        EXPECT_EQ(frame->header.width, 390);
        EXPECT_EQ(frame->header.height, 844);
        if (frame->header.flags & FrameFlags::keyFrame) {
            ++keyframes;
            ASSERT_GE(frame->payload.size(), 5u);
            EXPECT_EQ(frame->payload.substr(0, 5), std::string("\0\0\0\1\x67", 5)) << "key frame without SPS first";
        }
        stream += frame->payload;
        ++frames;
    }
    painter.stop();
    // The first frame is a key frame; then one at least every 2 × fps frames.
    EXPECT_GE(keyframes, frames / (2 * fps));
    // The count is checked loosely (the machine may be busy); frame rates are the benchmark's.
    EXPECT_GE(frames, fps * 10 * 6 / 10) << "too few frames for a changing screen";
    EXPECT_LE(frames, fps * 10 * 11 / 10 + 2);

    // Let the last paint go out, then expect silence from an unchanged screen.
    while (helper->readFrame(1000ms)) {
    }
    EXPECT_FALSE(helper->readFrame(2000ms)) << "a frame while the screen did not change";

    helper->send(R"({"cmd":"request_keyframe","id":8})");
    bool sawKeyframe = false;
    for (int i = 0; i < 3 && !sawKeyframe; ++i) {
        auto frame = helper->readFrame(2000ms);
        ASSERT_TRUE(frame);
        if (frame->header.kind == FrameKind::streamFrame) {
            sawKeyframe = (frame->header.flags & FrameFlags::keyFrame) != 0;
            stream += frame->payload;
            ++frames;
        }
    }
    EXPECT_TRUE(sawKeyframe);

    const std::string path = desktop->folder() + "/stream.h264";
    std::ofstream(path, std::ios::binary) << stream;
    auto decoded = testing::runCommand({"ffmpeg", "-v", "error", "-f", "h264", "-i", path, "-f", "null", "-"}, {}, 60s);
    EXPECT_EQ(decoded.exitCode, 0);
    EXPECT_EQ(decoded.errorOutput, "") << "decoder errors";
    auto counted = testing::runCommand({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                                           "stream=nb_read_frames", "-of", "csv=p=0", path},
        {}, 60s);
    EXPECT_EQ(std::stoi(counted.output), frames);
    // A decoder nobody here wrote reads the profile and the reorder depth from the stream.
    auto described = testing::runCommand({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                             "stream=profile,has_b_frames", "-of", "csv=p=0", path},
        {}, 60s);
    EXPECT_EQ(described.output, "Main,0\n");
    expectCleanExit();
}

TEST_F(DeviceDisplayTest, KeyTypesIntoATextFieldOfARealApp)
{
    std::string error;
    auto dialog = startEntryDialog(*desktop, "Orvane entry", error);
    ASSERT_NE(dialog, nullptr) << error;
    attach();
    EXPECT_EQ(helper->ask(R"({"cmd":"key","text":"Hello, device!","id":3})")["message"], "key_dispatched");
    EXPECT_EQ(helper->ask(R"({"cmd":"key","key":"Enter","id":4})")["message"], "key_dispatched");
    auto typed = dialog->readOutputLine(10s);
    ASSERT_TRUE(typed);
    EXPECT_EQ(*typed, "Hello, device!");
    EXPECT_EQ(dialog->wait(5s).value_or(-1), 0);
    expectCleanExit();
}

TEST_F(DeviceDisplayTest, AxTreeFindsAButtonThatATouchPresses)
{
    std::string error;
    auto dialog = startEntryDialog(*desktop, "Orvane touch", error);
    ASSERT_NE(dialog, nullptr) << error;
    attach();
    EXPECT_EQ(helper->ask(R"({"cmd":"key","text":"typed here"})")["message"], "key_dispatched");

    // The tree shows the typed text and the OK button with its frame on the screen.
    std::optional<nlohmann::json> ok;
    bool sawText = false;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline && !(ok && sawText)) {
        auto tree = helper->ask(R"({"cmd":"ax_tree","id":3})", 15s);
        ASSERT_EQ(tree["message"], "ax_tree_ok") << tree.dump();
        for (const auto& node : tree["ax_nodes"]) {
            if (node["role"] == "push button" && node["name"] == "OK")
                ok = node;
            if (node["name"] == "typed here")
                sawText = true;
        }
        if (!(ok && sawText))
            std::this_thread::sleep_for(200ms);
    }
    ASSERT_TRUE(ok) << "no OK button in the tree";
    EXPECT_TRUE(sawText) << "the typed text is not in the tree";
    const double x = ((*ok)["x"].get<double>() + (*ok)["width"].get<double>() / 2) / 390.0;
    const double y = ((*ok)["y"].get<double>() + (*ok)["height"].get<double>() / 2) / 844.0;
    auto touched = helper->ask(nlohmann::json({{"cmd", "touch"}, {"x", x}, {"y", y}}).dump());
    EXPECT_EQ(touched["message"], "touch_dispatched");
    auto output = dialog->readOutputLine(10s);
    ASSERT_TRUE(output) << "the touch did not press OK";
    EXPECT_EQ(*output, "typed here");
    EXPECT_EQ(dialog->wait(5s).value_or(-1), 0);
    expectCleanExit();
}

TEST_F(DeviceDisplayTest, RotateOnXvfbAnswersUnavailable)
{
    attach();
    EXPECT_EQ(helper->ask(R"({"cmd":"rotate","direction":"right","id":3})"),
        nlohmann::json::parse(R"({
        "id":3,"ok":false,"message":"HID rotate unavailable",
        "fallback_reason":"IndigoHIDMessageForDeviceMotionLiteEvent symbol unavailable","udid":")"
            + desktop->display() + "\"}"));
    expectCleanExit();
}

TEST_F(DeviceDisplayTest, ExitsWithStatusZeroOnShutdown)
{
    attach();
    EXPECT_EQ(helper->ask(R"({"cmd":"shutdown","id":9})")["message"], "shutting_down");
    EXPECT_EQ(helper->exitCode(5000ms), 0);
}

TEST_F(DeviceDisplayTest, ExitsWithStatusZeroWhenItsParentDies)
{
    helper.reset();
    // The helper's parent is a shell the test kills; the test adopts the orphan so that it can
    // wait for it and read its exit status.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    std::string error;
    testing::ChildOptions options;
    options.environment = desktop->environment();
    options.pipeInput = true;
    options.pipeOutput = true;
    auto shell
        = testing::ChildProcess::spawn({"sh", "-c", R"(exec 3<&0; "$0" <&3 >/dev/null & echo $!; exec sleep 60)", ORVANE_SIM_HELPER_PATH},
            options, error);
    ASSERT_NE(shell, nullptr) << error;
    auto pidLine = shell->readOutputLine(5s);
    ASSERT_TRUE(pidLine);
    const pid_t helperPid = std::stoi(*pidLine);
    std::this_thread::sleep_for(500ms); // let the helper start its watch
    shell->sendSignal(SIGKILL);
    ASSERT_TRUE(shell->wait(5s));
    int status = -1;
    pid_t reaped = 0;
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while ((reaped = waitpid(helperPid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    if (reaped == 0) {
        kill(helperPid, SIGKILL);
        waitpid(helperPid, &status, 0);
        FAIL() << "the helper outlived its parent";
    }
    ASSERT_EQ(reaped, helperPid);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    prctl(PR_SET_CHILD_SUBREAPER, 0);
}

} // namespace
} // namespace orvane::simhelper
