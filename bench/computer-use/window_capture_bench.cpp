// Capturing one real window the way an observation does: Chromium's test page window, its
// client area sized to 1280 x 800, on a private headless desktop. Three measurements:
// - the raw capture (Composite named pixmap read with XShm, engine "x11-composite");
// - boundedPngData of that capture alone (libspng), with the PNG's size;
// - the observation's screenshot: the capture through the 3-second blocking bridge, then
//   boundedPngData of its image. Its goal is at most 60 ms.
// Each reports the median and the 95th percentile of its iterations' wall times as well as
// Google Benchmark's mean, since a shared machine's outliers pull the mean.
//
// Starts its own headless desktop and ends every process it started.

#include "benchmark_build_context.hpp"
#include "chromium_test_window.hpp"
#include "core/protocol/blocking_async.hpp"
#include "core/perception/bounded_png.hpp"
#include "linux/perception/library_image_codec.hpp"
#include "linux/runtime/system_clock.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace orvane {
namespace {

constexpr Size windowClientSize{1280, 800};

ChromiumTestWindow* window = nullptr;

// Wall times of single iterations, reported as the median and the 95th percentile.
class IterationTimes {
public:
    void start() { started_ = std::chrono::steady_clock::now(); }
    void stop() { milliseconds_.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started_).count()); }

    void report(benchmark::State& state)
    {
        if (milliseconds_.empty())
            return;
        std::sort(milliseconds_.begin(), milliseconds_.end());
        state.counters["medianMs"] = milliseconds_[milliseconds_.size() / 2];
        state.counters["p95Ms"] = milliseconds_[std::min(milliseconds_.size() - 1, milliseconds_.size() * 95 / 100)];
    }

private:
    std::chrono::steady_clock::time_point started_;
    std::vector<double> milliseconds_;
};

void captureWindowBenchmark(benchmark::State& state)
{
    IterationTimes times;
    std::optional<CapturedImage> captured;
    for (auto _ : state) {
        times.start();
        captured = window->captureWindow();
        times.stop();
        if (!captured) {
            state.SkipWithError("the capture returned no image");
            return;
        }
        benchmark::DoNotOptimize(captured->image->bgra.data());
    }
    if (captured->engine != "x11-composite")
        state.SkipWithError(("the capture used the engine " + captured->engine + ", not x11-composite").c_str());
    state.counters["width"] = captured->image->width;
    state.counters["height"] = captured->image->height;
    times.report(state);
}

enum class Capturing {
    // boundedPngData alone, of one capture made before.
    once,
    // The observation's screenshot: a capture through the blocking bridge, then boundedPngData.
    everyIteration,
};

void boundedPngBenchmark(benchmark::State& state, Capturing capturing)
{
    LibraryImageCodec codec;
    SystemClock clock;
    IterationTimes times;
    auto captured = capturing == Capturing::once ? window->captureWindow() : std::nullopt;
    std::optional<BoundedPNG> png;
    for (auto _ : state) {
        times.start();
        if (capturing == Capturing::everyIteration) {
            captured = BlockingAsync::run<std::optional<CapturedImage>>(clock, BlockingAsync::captureTimeoutSeconds,
                [](std::stop_token stop) { return window->captureWindow(std::move(stop)); });
        }
        if (!captured) {
            state.SkipWithError("the capture returned no image");
            return;
        }
        png = boundedPngData(codec, *captured->image);
        times.stop();
        if (!png) {
            state.SkipWithError("no PNG was produced");
            return;
        }
        benchmark::DoNotOptimize(png->data.data());
    }
    state.counters["width"] = png->width;
    state.counters["height"] = png->height;
    state.counters["pngBytes"] = static_cast<double>(png->data.size());
    times.report(state);
}

} // namespace
} // namespace orvane

int main(int argc, char** argv)
{
    using namespace orvane;
    benchmark::Initialize(&argc, argv);
    addBuildContext();
    auto opened = ChromiumTestWindow::open(ORVANE_CHROMIUM_TEST_PAGE, windowClientSize);
    if (!opened)
        return 1;
    window = opened.get();
    std::printf("window client area: %.0fx%.0f\n", window->bounds().size.width, window->bounds().size.height);
    benchmark::RegisterBenchmark("captureWindow/x11-composite/chromium-1280x800", captureWindowBenchmark)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("boundedPngData/chromium-1280x800", boundedPngBenchmark, Capturing::once)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("observationScreenshot/chromium-1280x800", boundedPngBenchmark, Capturing::everyIteration)
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
