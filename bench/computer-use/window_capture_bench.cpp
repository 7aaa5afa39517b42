// Capturing one real window the way an observation does: the X11 capture of Chromium's test
// page window on a private headless desktop (Composite named pixmap read with XShm, engine
// "x11-composite"). Reports the time per capture and the captured size.
//
// Starts its own headless desktop and ends every process it started.

#include "chromium_test_window.hpp"

#include <benchmark/benchmark.h>

namespace orvane {
namespace {

ChromiumTestWindow* window = nullptr;

void captureWindowBenchmark(benchmark::State& state)
{
    const int width = static_cast<int>(window->bounds().size.width);
    const int height = static_cast<int>(window->bounds().size.height);
    std::string engine;
    for (auto _ : state) {
        auto captured = window->captureWindow();
        if (!captured) {
            state.SkipWithError("the capture returned no image");
            return;
        }
        engine = captured->engine;
        benchmark::DoNotOptimize(captured->image->bgra.data());
    }
    if (engine != "x11-composite")
        state.SkipWithError(("the capture used the engine " + engine + ", not x11-composite").c_str());
    state.counters["width"] = width;
    state.counters["height"] = height;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * width * height * PixelImage::bytesPerPixel);
}

} // namespace
} // namespace orvane

int main(int argc, char** argv)
{
    using namespace orvane;
    benchmark::Initialize(&argc, argv);
    auto opened = ChromiumTestWindow::open(ORVANE_CHROMIUM_TEST_PAGE);
    if (!opened)
        return 1;
    window = opened.get();
    benchmark::RegisterBenchmark("captureWindow/x11-composite/chromium", captureWindowBenchmark)->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
