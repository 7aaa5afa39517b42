// The device helper's H.264 stream against ffmpeg's x11grab + libx264 (ultrafast, zerolatency)
// on the same private 1280×800 display and the same content: first an animation repainted at
// 60 Hz, then a screen that does not change. For each: frames per second, CPU time per frame
// (and CPU share of one core), paint-to-frame latency (from the end of the last repaint to the
// frame's arrival on the reader's side), and the resident size at the end.
//
//   sim_helper_stream_bench [animated seconds] [static seconds]
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <thread>

#include "access_unit_counter.hpp"
#include "streaming_helper.hpp"
#include "process_stats.hpp"
#include "screen_painter.hpp"
#include "support/headless_desktop.hpp"

using namespace orvane;
using namespace orvane::simhelper;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int width = 1280;
constexpr int height = 800;
constexpr auto warmUp = 1s;

struct Phase {
    const char* name;
    std::chrono::seconds duration;
    bool animated;
};

struct Measurement {
    int frames = 0;
    double seconds = 0;
    double cpuSeconds = 0;
    std::vector<double> latenciesMs;
};

template <typename NextFrames> Measurement measure(pid_t pid, ScreenPainter& painter, const Phase& phase, NextFrames nextFrames)
{
    // Repainted faster than 60 Hz, so that a 60 fps stream always has a change to send.
    if (phase.animated)
        painter.start(4ms, width, height);
    const auto warmed = Clock::now() + warmUp;
    while (Clock::now() < warmed)
        nextFrames();
    Measurement result;
    const double cpuStart = bench::cpuSecondsOf(pid);
    const auto start = Clock::now();
    while (Clock::now() - start < phase.duration) {
        const int frames = nextFrames();
        if (frames > 0 && phase.animated) {
            const auto latency = std::chrono::duration<double, std::milli>(Clock::now() - painter.lastPaint()).count();
            result.latenciesMs.push_back(latency);
        }
        result.frames += frames;
    }
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    result.cpuSeconds = bench::cpuSecondsOf(pid) - cpuStart;
    painter.stop();
    return result;
}

void report(const char* tool, const Phase& phase, const Measurement& m, long residentKilobytes)
{
    std::sort(const_cast<std::vector<double>&>(m.latenciesMs).begin(), const_cast<std::vector<double>&>(m.latenciesMs).end());
    const double median = m.latenciesMs.empty() ? 0 : m.latenciesMs[m.latenciesMs.size() / 2];
    const double p95 = m.latenciesMs.empty() ? 0 : m.latenciesMs[m.latenciesMs.size() * 95 / 100];
    std::printf("%-10s %-9s %7.1f fps %8.2f ms CPU/frame %6.1f%% of a core  latency median %6.1f ms p95 %6.1f ms  RSS %6.1f MB\n", tool,
        phase.name, m.frames / m.seconds, m.frames ? 1000.0 * m.cpuSeconds / m.frames : 0.0, 100.0 * m.cpuSeconds / m.seconds, median, p95,
        residentKilobytes / 1024.0);
}

} // namespace

int main(int argc, char** argv)
{
    const Phase phases[] = {
        {"animated", std::chrono::seconds(argc > 1 ? std::atoi(argv[1]) : 10), true},
        {"static", std::chrono::seconds(argc > 2 ? std::atoi(argv[2]) : 5), false},
    };
    testing::HeadlessDesktopOptions options;
    options.width = width;
    options.height = height;
    options.windowManager = false;
    options.accessibility = false;
    std::string error;
    auto desktop = testing::HeadlessDesktop::start(options, error);
    if (!desktop) {
        std::fprintf(stderr, "headless desktop: %s\n", error.c_str());
        return 1;
    }
    ScreenPainter painter(desktop->display());

    // The helper: binary framing, H.264 at 60 fps and max_dim 1280.
    auto helper = bench::startStreamingHelper(*desktop, "h264", 60, 1280, error);
    if (!helper) {
        std::fprintf(stderr, "helper: %s\n", error.c_str());
        return 1;
    }
    auto helperFrames = [&] {
        auto frame = helper->readFrame(20ms);
        return frame && frame->header.kind == FrameKind::streamFrame ? 1 : 0;
    };
    for (const auto& phase : phases) {
        auto m = measure(helper->pid(), painter, phase, helperFrames);
        report("helper", phase, m, bench::residentKilobytesOf(helper->pid()));
    }
    bench::shutDown(*helper);

    // ffmpeg: the usual command line for the same job.
    testing::ChildOptions ffmpegOptions;
    ffmpegOptions.environment = desktop->environment();
    ffmpegOptions.pipeOutput = true;
    auto ffmpeg = testing::ChildProcess::spawn({"ffmpeg", "-loglevel", "error", "-f", "x11grab", "-framerate", "60", "-video_size",
                                                   std::to_string(width) + "x" + std::to_string(height), "-i", desktop->display(), "-c:v",
                                                   "libx264", "-preset", "ultrafast", "-tune", "zerolatency", "-f", "h264", "-"},
        ffmpegOptions, error);
    if (!ffmpeg) {
        std::fprintf(stderr, "ffmpeg: %s\n", error.c_str());
        return 1;
    }
    bench::AccessUnitCounter counter;
    auto ffmpegFrames = [&] { return counter.feed(bench::readAvailable(ffmpeg->outputDescriptor(), 20ms)); };
    for (const auto& phase : phases) {
        auto m = measure(ffmpeg->pid(), painter, phase, ffmpegFrames);
        report("ffmpeg", phase, m, bench::residentKilobytesOf(ffmpeg->pid()));
    }
    ffmpeg->terminate();
    return 0;
}
