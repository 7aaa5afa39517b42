// The device helper's resident size over a long H.264 stream of an animated page (Chromium
// showing CSS animations on a private 1280×800 device display, 60 fps, max_dim 1280): the size
// once the stream runs, every minute, and at the end. Run by hand; five minutes by default.
//
//   sim_helper_memory_bench [seconds] [codec]
#include <cstdio>
#include <thread>

#include "animated_page.hpp"
#include "process_stats.hpp"
#include "streaming_helper.hpp"

using namespace orvane;
using namespace orvane::simhelper;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr auto settle = 2s;
constexpr auto warmUp = 10s;
constexpr auto reportEvery = 60s;

} // namespace

int main(int argc, char** argv)
{
    const auto duration = std::chrono::seconds(argc > 1 ? std::atoi(argv[1]) : 300);
    const std::string codec = argc > 2 ? argv[2] : "h264";
    std::string error;
    auto device = bench::startAnimatedDevice(1280, 800, error);
    if (!device) {
        std::fprintf(stderr, "animated device: %s\n", error.c_str());
        return 1;
    }
    std::this_thread::sleep_for(settle);
    auto helper = bench::startStreamingHelper(*device->desktop, codec, 60, 1280, error);
    if (!helper) {
        std::fprintf(stderr, "helper: %s\n", error.c_str());
        return 1;
    }

    long frames = 0;
    auto drainUntil = [&](Clock::time_point until) {
        while (Clock::now() < until)
            if (auto frame = helper->readFrame(50ms); frame && frame->header.kind == FrameKind::streamFrame)
                ++frames;
    };
    drainUntil(Clock::now() + warmUp);
    const long startKilobytes = bench::residentKilobytesOf(helper->pid());
    const long startFrames = frames;
    std::printf("%s stream, RSS once running: %.1f MB (after %ld frames)\n", codec.c_str(), startKilobytes / 1024.0, frames);
    std::fflush(stdout);
    const auto start = Clock::now();
    for (auto next = start + reportEvery; next < start + duration; next += reportEvery) {
        drainUntil(next);
        std::printf("  %3lld s: RSS %.1f MB, %ld frames\n",
            static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(next - start).count()),
            bench::residentKilobytesOf(helper->pid()) / 1024.0, frames - startFrames);
        std::fflush(stdout);
    }
    drainUntil(start + duration);
    const long endKilobytes = bench::residentKilobytesOf(helper->pid());
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("RSS start %.1f MB, end %.1f MB (%+.1f MB) over %.0f s and %ld frames (%.1f fps)\n", startKilobytes / 1024.0,
        endKilobytes / 1024.0, (endKilobytes - startKilobytes) / 1024.0, seconds, frames - startFrames, (frames - startFrames) / seconds);
    bench::shutDown(*helper);
    return 0;
}
