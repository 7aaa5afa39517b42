#include "core/perception/vision_perception.hpp"

#include "core/support/completion_signal.hpp"
#include "core/support/text_trimming.hpp"

#include <algorithm>
#include <cmath>

namespace orvane {

nlohmann::json VisionPerceptionResult::summaryJSON() const
{
    nlohmann::json summary = {{"status", status}, {"engine", engine}, {"regionCount", regions.size()}};
    if (reason)
        summary["reason"] = *reason;
    return summary;
}

namespace VisionPerception {

namespace {

double area(const Rect& rect)
{
    return std::max(rect.size.width, 0.0) * std::max(rect.size.height, 0.0);
}

// minY, then minX, then text bytes (char_traits<char> compares as unsigned bytes).
bool topThenLeft(const VisionPerceptionRegion& left, const VisionPerceptionRegion& right)
{
    if (left.localFrame.minY() != right.localFrame.minY())
        return left.localFrame.minY() < right.localFrame.minY();
    if (left.localFrame.minX() != right.localFrame.minX())
        return left.localFrame.minX() < right.localFrame.minX();
    return left.text < right.text;
}

bool leftThenTop(const VisionPerceptionRegion& left, const VisionPerceptionRegion& right)
{
    if (left.localFrame.minX() != right.localFrame.minX())
        return left.localFrame.minX() < right.localFrame.minX();
    if (left.localFrame.minY() != right.localFrame.minY())
        return left.localFrame.minY() < right.localFrame.minY();
    return left.text < right.text;
}

VisionPerceptionResult failedResult(const std::string& description)
{
    return {"failed", "vision", {}, "VNRecognizeTextRequest failed: " + description};
}

} // namespace

double effectiveTimeoutSeconds(double requested, bool isWarm, double coldStartFloor)
{
    const double budget = std::max(requested, minimumPassSeconds);
    if (isWarm || budget < defaultTimeoutSeconds)
        return budget;
    return std::max(budget, coldStartFloor);
}

std::optional<double> fallbackTimeoutSeconds(double requested)
{
    if (!(requested >= 1))
        return std::nullopt;
    return std::clamp(requested * 0.5, minimumFallbackSeconds, maximumFallbackSeconds);
}

std::shared_ptr<const PixelImage> downscaleIfNeeded(ImageCodec& codec, std::shared_ptr<const PixelImage> image, int maxDimension)
{
    const int limit = std::max(maxDimension, minimumImageDimension);
    const int longest = std::max(image->width, image->height);
    if (longest <= limit)
        return image;
    const double scale = static_cast<double>(limit) / longest;
    const int width = std::max(1, static_cast<int>(std::lround(scale * image->width)));
    const int height = std::max(1, static_cast<int>(std::lround(scale * image->height)));
    auto smaller = codec.scaled(*image, width, height);
    if (!smaller)
        return image;
    return std::make_shared<const PixelImage>(std::move(*smaller));
}

WindowLocalBox visionBoxToWindowLocal(const Rect& box, const Size& windowSize)
{
    const double x = std::clamp(box.minX(), 0.0, 1.0);
    const double top = std::clamp(1 - box.maxY(), 0.0, 1.0);
    const double width = std::clamp(box.size.width, 0.0, 1 - x);
    const double height = std::clamp(box.size.height, 0.0, 1 - top);
    const double windowWidth = std::max(windowSize.width, 0.0);
    const double windowHeight = std::max(windowSize.height, 0.0);
    return {Rect{{windowWidth * x, windowHeight * top}, {windowWidth * width, windowHeight * height}}, x, top, width, height};
}

double intersectionOverUnion(const Rect& first, const Rect& second)
{
    const double firstArea = area(first);
    const double secondArea = area(second);
    if (firstArea <= 0 || secondArea <= 0)
        return 0;
    const double width = std::min(first.maxX(), second.maxX()) - std::max(first.minX(), second.minX());
    const double height = std::min(first.maxY(), second.maxY()) - std::max(first.minY(), second.minY());
    if (width <= 0 || height <= 0)
        return 0;
    const double intersection = width * height;
    const double unionArea = firstArea + secondArea - intersection;
    return unionArea > 0 ? intersection / unionArea : 0;
}

std::vector<VisionPerceptionRegion> filterOverlappingRegions(std::vector<VisionPerceptionRegion> regions,
    const std::vector<Rect>& existingFrames, double iouThreshold)
{
    if (existingFrames.empty())
        return regions;
    std::erase_if(regions, [&](const VisionPerceptionRegion& region) {
        return std::any_of(existingFrames.begin(), existingFrames.end(),
            [&](const Rect& frame) { return intersectionOverUnion(region.localFrame, frame) > iouThreshold; });
    });
    return regions;
}

std::vector<VisionPerceptionRegion> sortRegionsReadingOrder(std::vector<VisionPerceptionRegion> regions, double rowTolerance)
{
    if (regions.size() < 2)
        return regions;
    const double tolerance = rowTolerance >= 0 ? rowTolerance : 0;
    std::stable_sort(regions.begin(), regions.end(), topThenLeft);
    std::vector<std::vector<VisionPerceptionRegion>> rows;
    double anchorTop = 0;
    for (auto& region : regions) {
        if (rows.empty() || region.localFrame.minY() - anchorTop > tolerance) {
            anchorTop = region.localFrame.minY();
            rows.emplace_back();
        }
        rows.back().push_back(std::move(region));
    }
    std::vector<VisionPerceptionRegion> ordered;
    ordered.reserve(regions.size());
    for (auto& row : rows) {
        std::stable_sort(row.begin(), row.end(), leftThenTop);
        std::move(row.begin(), row.end(), std::back_inserter(ordered));
    }
    return ordered;
}

std::vector<VisionPerceptionRegion> regionsFromObservations(const std::vector<RecognizedTextObservation>& observations,
    const Size& windowSize, const std::vector<Rect>& existingAXFrames, double iouThreshold, float minimumConfidence, int maxRegions)
{
    std::vector<VisionPerceptionRegion> regions;
    for (const auto& observation : observations) {
        if (observation.topCandidates.empty())
            continue;
        const auto& candidate = observation.topCandidates.front();
        auto text = TextTrimming::trimmedWhitespaceAndNewlines(candidate.string);
        if (text.empty() || candidate.confidence < minimumConfidence)
            continue;
        const auto box = visionBoxToWindowLocal(observation.boundingBox, windowSize);
        if (box.localFrame.size.width < minimumRegionSidePoints || box.localFrame.size.height < minimumRegionSidePoints)
            continue;
        regions.push_back({std::move(text), candidate.confidence, box.localFrame, box.normX, box.normY, box.normW, box.normH});
    }
    regions = sortRegionsReadingOrder(std::move(regions), defaultRowTolerancePoints);
    regions = filterOverlappingRegions(std::move(regions), existingAXFrames, iouThreshold);
    const auto limit = static_cast<std::size_t>(std::max(maxRegions, 1));
    if (regions.size() > limit)
        regions.resize(limit);
    return regions;
}

TextRecognitionOptions accurateOptions()
{
    return {TextRecognitionLevel::accurate, true, true, defaultLanguages};
}

TextRecognitionOptions fastOptions()
{
    return {TextRecognitionLevel::fast, false, false, {"en-US"}};
}

Runner::Runner(TextRecognizer& recognizer, ImageCodec& codec, Clock& clock) : recognizer_(recognizer), codec_(codec), clock_(clock) {}

Runner::~Runner() = default;

bool Runner::isWarm()
{
    std::lock_guard guard(warmUp_->lock);
    return warmUp_->warmedUp;
}

std::function<TextRecognitionOutcome()> Runner::passWork(std::shared_ptr<TextRecognitionRequest> request,
    std::shared_ptr<const PixelImage> image)
{
    return [request = std::move(request), image = std::move(image), warmUp = warmUp_] {
        auto outcome = request->perform(*image);
        if (!outcome.errorDescription) {
            std::lock_guard guard(warmUp->lock);
            warmUp->warmedUp = true;
        }
        return outcome;
    };
}

PassResult Runner::runPassWithTimeout(GatedWorkQueue& queue, double timeoutSeconds, std::function<TextRecognitionOutcome()> work,
    const std::function<void()>& cancel)
{
    struct Box {
        CompletionSignal done;
        std::mutex lock;
        std::optional<TextRecognitionOutcome> outcome;
    };
    auto box = std::make_shared<Box>();
    const auto start = clock_.monotonicNow();
    const bool submitted = queue.submit([box, work = std::move(work)] {
        auto outcome = work();
        {
            std::lock_guard guard(box->lock);
            box->outcome = std::move(outcome);
        }
        box->done.signal();
    });
    if (!submitted || !box->done.waitFor(clock_, start, durationFromSeconds(std::max(timeoutSeconds, minimumPassSeconds)))) {
        cancel();
        return {std::nullopt, true, std::nullopt};
    }
    std::lock_guard guard(box->lock);
    if (!box->outcome)
        return {};
    if (box->outcome->errorDescription)
        return {std::nullopt, false, box->outcome->errorDescription};
    return {std::move(box->outcome->observations), false, std::nullopt};
}

PassResult Runner::runRecognitionWithFallback(double primaryTimeout, std::optional<double> fallbackTimeout,
    std::function<TextRecognitionOutcome()> primaryWork, const std::function<void()>& primaryCancel,
    std::function<TextRecognitionOutcome()> fallbackWork, const std::function<void()>& fallbackCancel)
{
    auto primary = runPassWithTimeout(ocrQueue_, primaryTimeout, std::move(primaryWork), primaryCancel);
    if (!primary.timedOut || !fallbackTimeout)
        return primary;
    return runPassWithTimeout(fallbackOcrQueue_, std::max(*fallbackTimeout, minimumPassSeconds), std::move(fallbackWork), fallbackCancel);
}

VisionPerceptionResult Runner::recognizeText(std::shared_ptr<const PixelImage> image, const Size& windowSize,
    const std::vector<Rect>& existingAXFrames, double iouThreshold, float minimumConfidence, int maxRegions, int maxImageDimension,
    double timeoutSeconds)
{
    if (!image || !image->isValid())
        return failedResult("the image is empty");
    image = downscaleIfNeeded(codec_, std::move(image), maxImageDimension);
    const double primaryBudget = effectiveTimeoutSeconds(timeoutSeconds, isWarm(), defaultColdStartTimeoutSeconds);
    const auto accurate = recognizer_.makeRequest(accurateOptions());
    const auto fast = recognizer_.makeRequest(fastOptions());
    const auto result = runRecognitionWithFallback(
        primaryBudget, fallbackTimeoutSeconds(timeoutSeconds), passWork(accurate, image), [accurate] { accurate->cancel(); },
        passWork(fast, image), [fast] { fast->cancel(); });
    if (result.timedOut)
        return {"timeout", "vision", {}, "vision_ocr_timed_out"};
    if (result.error)
        return failedResult(*result.error);
    auto regions = regionsFromObservations(result.value.value_or(std::vector<RecognizedTextObservation>{}), windowSize, existingAXFrames,
        iouThreshold, minimumConfidence, maxRegions);
    return {"ok", "vision", std::move(regions), std::nullopt};
}

void Runner::warmUpAsync()
{
    {
        std::lock_guard guard(warmUp_->lock);
        if (warmUp_->warmedUp || warmUp_->scheduled)
            return;
        warmUp_->scheduled = true;
    }
    auto image = std::make_shared<const PixelImage>(PixelImage::filled(warmUpImageSide, warmUpImageSide, 255, 255, 255));
    // A refused submission leaves the state cold; the first recognition then warms it.
    (void)ocrQueue_.submit(passWork(recognizer_.makeRequest(accurateOptions()), std::move(image)));
}

} // namespace VisionPerception

} // namespace orvane
