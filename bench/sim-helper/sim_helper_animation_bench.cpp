// The device helper streaming an animated page (Chromium showing CSS animations on a private
// 1280×800 device display), in JPEG and in H.264 at 60 fps and max_dim 1280: frames per second
// delivered to the reader and the helper's CPU time per frame; then the encode time per frame
// (median and p95) of the helper's own JPEG and H.264 encoders, run in this process on frames
// captured from the same display while the animation runs.
//
//   sim_helper_animation_bench [seconds per codec] [encoded frames]
#include <algorithm>
#include <cstdio>
#include <thread>
#include <vector>

#include "animated_page.hpp"
#include "codec/h264_stream_encoder.hpp"
#include "codec/jpeg_frame_encoder.hpp"
#include "linux/linux_device_runtime.hpp"
#include "process_stats.hpp"
#include "streaming_helper.hpp"

using namespace orvane;
using namespace orvane::simhelper;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int width = 1280;
constexpr int height = 800;
constexpr int fps = 60;
constexpr int maxDim = 1280;
constexpr double streamJpegQuality = 0.72;
constexpr auto settle = 2s;
constexpr auto warmUp = 1s;
constexpr auto captureSpacing = 16ms;

struct Percentiles {
    double median = 0;
    double p95 = 0;
};

Percentiles percentilesOf(std::vector<double> values)
{
    if (values.empty())
        return {};
    std::sort(values.begin(), values.end());
    return {values[values.size() / 2], values[std::min(values.size() - 1, values.size() * 95 / 100)]};
}

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The helper streams the display in `codec`; frames and CPU over `duration` after a warm-up.
bool streamThroughHelper(const testing::HeadlessDesktop& desktop, const char* codec, std::chrono::seconds duration)
{
    std::string error;
    auto helper = bench::startStreamingHelper(desktop, codec, fps, maxDim, error);
    if (!helper) {
        std::fprintf(stderr, "helper: %s\n", error.c_str());
        return false;
    }
    const auto m = bench::measureStream(*helper, std::string(codec) == "h264" ? FrameCodec::h264 : FrameCodec::jpeg, warmUp, duration);
    std::printf("stream %-4s  %6.1f fps delivered  %6.2f ms helper CPU/frame  %5.1f%% of a core  %7.1f KB/frame"
                "  RSS %5.1f MB%s\n",
        codec, m.framesPerSecond(), m.cpuMsPerFrame(), 100.0 * m.cpuSeconds / m.seconds, m.bytesPerFrame() / 1024.0,
        bench::residentKilobytesOf(helper->pid()) / 1024.0,
        m.otherCodec ? (" (" + std::to_string(m.otherCodec) + " JPEG fallback frames)").c_str() : "");
    bench::shutDown(*helper);
    return true;
}

// Captures frames of the live display and encodes each with both of the helper's encoders.
bool timeEncoders(const testing::HeadlessDesktop& desktop, int frameCount)
{
    desktop.useInThisProcess();
    LinuxDeviceRuntime runtime(desktop.display());
    auto device = runtime.lookupDevice(desktop.display()).device;
    auto descriptor = device ? device->resolveDisplayDescriptor() : nullptr;
    auto surface = descriptor ? descriptor->framebufferSurface() : nullptr;
    if (!surface) {
        std::fprintf(stderr, "cannot read the display's framebuffer\n");
        return false;
    }
    JpegFrameEncoder jpeg;
    H264StreamEncoder h264(fps, 4000000);
    std::vector<double> captureMs, jpegMs, h264Ms;
    for (int index = 0; index < frameCount; ++index) {
        std::this_thread::sleep_for(captureSpacing);
        const auto captureStart = Clock::now();
        bool encoded = false;
        surface->readPixels([&](const FramebufferPixels& pixels) {
            captureMs.push_back(millisecondsSince(captureStart));
            auto start = Clock::now();
            encoded = std::holds_alternative<JpegPicture>(jpeg.encode(pixels, 0, streamJpegQuality, maxDim));
            jpegMs.push_back(millisecondsSince(start));
            start = Clock::now();
            encoded = h264.encodePixels(pixels, maxDim, index == 0, 0).has_value() && encoded;
            h264Ms.push_back(millisecondsSince(start));
        });
        if (!encoded) {
            std::fprintf(stderr, "frame %d did not encode\n", index);
            return false;
        }
    }
    for (const auto& [name, values] : {std::pair{"capture", captureMs}, {"encode jpeg", jpegMs}, {"encode h264", h264Ms}}) {
        const auto p = percentilesOf(values);
        std::printf("%-12s %6.2f ms median  %6.2f ms p95  (%zu frames of %dx%d)\n", name, p.median, p.p95, values.size(), width, height);
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const auto seconds = std::chrono::seconds(argc > 1 ? std::atoi(argv[1]) : 10);
    const int encodedFrames = argc > 2 ? std::atoi(argv[2]) : 300;
    std::string error;
    auto device = bench::startAnimatedDevice(width, height, error);
    if (!device) {
        std::fprintf(stderr, "animated device: %s\n", error.c_str());
        return 1;
    }
    std::this_thread::sleep_for(settle);
    for (const char* codec : {"jpeg", "h264"})
        if (!streamThroughHelper(*device->desktop, codec, seconds))
            return 1;
    return timeEncoders(*device->desktop, encodedFrames) ? 0 : 1;
}
