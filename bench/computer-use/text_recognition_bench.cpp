// Text recognition of a typical window: Chromium's test page (headings, a form, a list of
// links, paragraphs), its client area sized to 1280 x 800 (or WIDTHxHEIGHT given as the
// argument), captured on a private headless desktop, then recognised the way an observation
// asks for it (VisionPerception with the snapshot's parameters and its 5-second budget,
// tesseract behind it, warm), and each tesseract pass alone: the accurate one (LSTM, the image
// scaled up twice) and the fast fallback (English, sparse text). Reports the time per
// recognition, the number of lines found and, for the observation's recognition, the recall:
// how many of the words the page shows were found.
//
// The words the page shows come from its own accessibility tree: the text of every leaf of the
// web area whose frame lies wholly inside the web area's visible frame (form values and button
// titles included, the password's dots and the list bullets left out as they hold no word). Recognised lines
// count when they lie inside the web area, so that the tab title and the address bar cannot
// stand in for the page's words. A word is found as often as it occurs in both (case and
// surrounding punctuation aside), so a repeated word counts once per occurrence.
//
// Starts its own headless desktop and ends every process it started.

#include "benchmark_build_context.hpp"
#include "chromium_test_window.hpp"
#include "core/accessibility/accessibility_attributes.hpp"
#include "core/perception/vision_perception.hpp"
#include "linux/atspi/atspi_accessibility.hpp"
#include "linux/perception/library_image_codec.hpp"
#include "linux/runtime/system_clock.hpp"
#include "linux/perception/tesseract_text_recognizer.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <thread>

namespace orvane {
namespace {

using namespace std::chrono_literals;
using namespace AccessibilityAttributes;

// The snapshot's parameters.
constexpr double iouThreshold = 0.6;
constexpr float minimumConfidence = 0.25F;
constexpr int maxRegions = 200;
constexpr int maxImageDimension = 1600;
constexpr double snapshotTimeoutSeconds = 5;
// For the passes alone: a budget no pass reaches, so that they measure the recognition.
constexpr double unreachedTimeoutSeconds = 120;
constexpr Size defaultClientSize{1280, 800};
constexpr auto pageTreeBound = 30000ms;
constexpr auto pageTreePollInterval = 250ms;
constexpr int maxTreeDepth = 64;

std::shared_ptr<const PixelImage> windowImage;
Size windowSize;
// Window-local.
Rect pageFrame;
std::vector<std::string> pageWords;

// The word as compared: lower case, without the punctuation around it ("words." is "words",
// "1.1" stays "1.1"); empty when it holds no letter or digit (bullets, a password's dots).
std::string comparableWord(const std::string& word)
{
    std::size_t first = 0, last = word.size();
    while (first < last && std::ispunct(static_cast<unsigned char>(word[first])))
        ++first;
    while (last > first && std::ispunct(static_cast<unsigned char>(word[last - 1])))
        --last;
    std::string result = word.substr(first, last - first);
    if (std::none_of(result.begin(), result.end(), [](unsigned char c) { return std::isalnum(c); }))
        return {};
    std::transform(result.begin(), result.end(), result.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

void addWords(const std::string& text, std::vector<std::string>& words)
{
    std::istringstream stream(text);
    std::string word;
    while (stream >> word) {
        auto comparable = comparableWord(word);
        if (!comparable.empty())
            words.push_back(std::move(comparable));
    }
}

bool contains(const Rect& outer, const Rect& inner)
{
    return inner.minX() >= outer.minX() && inner.minY() >= outer.minY() && inner.maxX() <= outer.maxX() && inner.maxY() <= outer.maxY();
}

// The words of the leaves below `element` that lie wholly inside `visible` (screen coordinates).
void collectVisibleWords(AccessibilityService& service, const Element& element, const Rect& visible, int depth,
    std::vector<std::string>& words)
{
    const auto children = copyArray(service, element, "AXChildren").value_or(ElementList{});
    if (children.empty() || depth >= maxTreeDepth) {
        const auto frame = absoluteFrame(service, element);
        // Text and fields hold their words in the value, buttons in the title.
        auto value = stringAttribute(service, element, "AXValue");
        if (!value)
            value = stringAttribute(service, element, "AXTitle");
        if (frame && value && frame->size.width > 0 && frame->size.height > 0 && contains(visible, *frame))
            addWords(*value, words);
        return;
    }
    for (const auto& child : children)
        collectVisibleWords(service, child, visible, depth + 1, words);
}

std::optional<Element> webArea(AccessibilityService& service, const Element& element, int depth)
{
    if (stringAttribute(service, element, "AXRole") == "AXWebArea")
        return element;
    if (depth >= maxTreeDepth)
        return std::nullopt;
    for (const auto& child : copyArray(service, element, "AXChildren").value_or(ElementList{})) {
        if (auto found = webArea(service, child, depth + 1))
            return found;
    }
    return std::nullopt;
}

// The page's visible words and its frame (window-local); false when the page's tree never
// showed its text in time.
bool readPageWords(const ChromiumTestWindow& window)
{
    AtspiAccessibility service(AtspiAccessibility::PrefetchMode::disabled);
    const auto deadline = std::chrono::steady_clock::now() + pageTreeBound;
    do {
        const auto windows = copyArray(service, service.applicationElement(window.browserPid()), "AXWindows");
        const auto page = windows && !windows->empty() ? webArea(service, windows->front(), 0) : std::nullopt;
        const auto frame = page ? absoluteFrame(service, *page) : std::nullopt;
        if (page && frame) {
            std::vector<std::string> words;
            collectVisibleWords(service, *page, *frame, 0, words);
            if (!words.empty()) {
                pageWords = std::move(words);
                pageFrame = frame->relativeTo(window.bounds().origin);
                return true;
            }
        }
        std::this_thread::sleep_for(pageTreePollInterval);
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

// How many of the page's words the regions inside the page hold, each occurrence once.
std::size_t foundWords(const std::vector<VisionPerceptionRegion>& regions)
{
    std::map<std::string, int> recognised;
    for (const auto& region : regions) {
        const Point centre{region.localFrame.minX() + region.localFrame.size.width / 2,
            region.localFrame.minY() + region.localFrame.size.height / 2};
        if (!pageFrame.contains(centre))
            continue;
        std::vector<std::string> words;
        addWords(region.text, words);
        for (const auto& word : words)
            ++recognised[word];
    }
    std::size_t found = 0;
    for (const auto& word : pageWords) {
        auto entry = recognised.find(word);
        if (entry != recognised.end() && entry->second > 0) {
            --entry->second;
            ++found;
        }
    }
    return found;
}

void recognizeTextBenchmark(benchmark::State& state)
{
    TesseractTextRecognizer recognizer;
    LibraryImageCodec codec;
    SystemClock clock;
    VisionPerception::Runner runner(recognizer, codec, clock);
    const auto recognize = [&] {
        return runner.recognizeText(windowImage, windowSize, {}, iouThreshold, minimumConfidence, maxRegions, maxImageDimension,
            snapshotTimeoutSeconds);
    };
    // The first recognition loads the models; the ones measured are warm.
    recognize();
    std::size_t regions = 0, leastFound = pageWords.size(), timeouts = 0;
    for (auto _ : state) {
        const auto result = recognize();
        if (result.status == "timeout") {
            ++timeouts;
            leastFound = 0;
            continue;
        }
        if (result.status != "ok") {
            state.SkipWithError(("recognition ended with status " + result.status).c_str());
            return;
        }
        regions = result.regions.size();
        leastFound = std::min(leastFound, foundWords(result.regions));
    }
    state.counters["regions"] = static_cast<double>(regions);
    state.counters["timeouts"] = static_cast<double>(timeouts);
    state.counters["wordsShown"] = static_cast<double>(pageWords.size());
    state.counters["wordsFound"] = static_cast<double>(leastFound);
    state.counters["recallPercent"] = 100.0 * static_cast<double>(leastFound) / static_cast<double>(pageWords.size());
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

// "WIDTHxHEIGHT", or absent.
std::optional<Size> sizeArgument(int argc, char** argv)
{
    int width = 0, height = 0;
    if (argc < 2 || std::sscanf(argv[1], "%dx%d", &width, &height) != 2 || width <= 0 || height <= 0)
        return std::nullopt;
    return Size{static_cast<double>(width), static_cast<double>(height)};
}

} // namespace
} // namespace orvane

int main(int argc, char** argv)
{
    using namespace orvane;
    benchmark::Initialize(&argc, argv);
    addBuildContext();
    auto window = ChromiumTestWindow::open(ORVANE_CHROMIUM_TEST_PAGE, sizeArgument(argc, argv).value_or(defaultClientSize));
    if (!window)
        return 1;
    if (!readPageWords(*window)) {
        std::fprintf(stderr, "the test page's accessibility tree never showed its text\n");
        return 1;
    }
    auto captured = window->captureWindow();
    if (!captured) {
        std::fprintf(stderr, "the test page's window could not be captured\n");
        return 1;
    }
    windowImage = captured->image;
    windowSize = window->bounds().size;
    std::printf("window image: %dx%d (%s); the page shows %zu words\n", windowImage->width, windowImage->height, captured->engine.c_str(),
        pageWords.size());
    benchmark::RegisterBenchmark("recognizeText/chromium-test-page", recognizeTextBenchmark)->Unit(benchmark::kMillisecond)->Iterations(3);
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
