// Text recognition of a typical window: Chromium's test page (headings, a form, a list of
// links, paragraphs) captured on a private headless desktop, then recognised the way an
// observation asks for it (VisionPerception with the snapshot's parameters, tesseract behind
// it), and each tesseract pass alone: the accurate one (LSTM, the image scaled up twice) and
// the fast fallback (English, sparse text). Reports the time per recognition and the number of
// lines found.
//
// Starts its own headless desktop and ends every process it started.

#include "chromium_test_window.hpp"
#include "core/vision_perception.hpp"
#include "linux/library_image_codec.hpp"
#include "linux/system_clock.hpp"
#include "linux/tesseract_text_recognizer.hpp"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace orvane {
namespace {

// The snapshot's parameters, with a budget no pass of this benchmark reaches: a timeout would
// measure the budget, not the recognition.
constexpr double iouThreshold = 0.6;
constexpr float minimumConfidence = 0.25F;
constexpr int maxRegions = 200;
constexpr int maxImageDimension = 1600;
constexpr double unreachedTimeoutSeconds = 120;

std::shared_ptr<const PixelImage> windowImage;
Size windowSize;

void recognizeTextBenchmark(benchmark::State& state)
{
    TesseractTextRecognizer recognizer;
    LibraryImageCodec codec;
    SystemClock clock;
    VisionPerception::Runner runner(recognizer, codec, clock);
    const auto recognize = [&] {
        return runner.recognizeText(
            windowImage, windowSize, {}, iouThreshold, minimumConfidence, maxRegions, maxImageDimension, unreachedTimeoutSeconds);
    };
    // The first recognition loads the models.
    recognize();
    std::size_t regions = 0;
    for (auto _ : state) {
        const auto result = recognize();
        if (result.status != "ok") {
            state.SkipWithError(("recognition ended with status " + result.status).c_str());
            return;
        }
        regions = result.regions.size();
    }
    state.counters["regions"] = static_cast<double>(regions);
}

void recognitionPassBenchmark(benchmark::State& state, TextRecognitionOptions options)
{
    TesseractTextRecognizer recognizer;
    // The first recognition loads the models.
    recognizer.makeRequest(options)->perform(*windowImage);
    std::size_t lines = 0;
    for (auto _ : state) {
        const auto outcome = recognizer.makeRequest(options)->perform(*windowImage);
        if (!outcome.observations) {
            state.SkipWithError(outcome.errorDescription.value_or("no result").c_str());
            return;
        }
        lines = outcome.observations->size();
    }
    state.counters["lines"] = static_cast<double>(lines);
}

} // namespace
} // namespace orvane

int main(int argc, char** argv)
{
    using namespace orvane;
    benchmark::Initialize(&argc, argv);
    auto window = ChromiumTestWindow::open(ORVANE_CHROMIUM_TEST_PAGE);
    if (!window)
        return 1;
    auto captured = window->captureWindow();
    if (!captured) {
        std::fprintf(stderr, "the test page's window could not be captured\n");
        return 1;
    }
    windowImage = captured->image;
    windowSize = window->bounds().size;
    std::printf("window image: %dx%d (%s)\n", windowImage->width, windowImage->height, captured->engine.c_str());
    benchmark::RegisterBenchmark("recognizeText/chromium-test-page", recognizeTextBenchmark)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::RegisterBenchmark("recognitionPass/accurate/chromium-test-page", recognitionPassBenchmark, VisionPerception::accurateOptions())
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::RegisterBenchmark("recognitionPass/fast/chromium-test-page", recognitionPassBenchmark, VisionPerception::fastOptions())
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
