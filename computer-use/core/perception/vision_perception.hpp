#pragma once
// VisionPerception recognises the text visible in a window screenshot under a strict time
// budget so that the agent can see and target text the accessibility tree does not expose. It
// converts recognised lines into window-local rectangles, drops lines that duplicate an
// accessibility element already in the tree, orders the rest in reading order and caps their
// number. The helpers are pure functions; `Runner` holds the process-wide state (the two
// recognition queues, whose threads are their concurrency gates, and the warm-up state) and is
// created once by the program and passed down.
//
// Threads: recognizeText may be called from any thread and blocks it for at most its budget
// (plus the fast fallback's); passes run on the queues' threads. A pass that times out is
// cancelled and its late outcome is dropped. The warm-up state is guarded by its own lock.

#include "platform/geometry.hpp"
#include "core/support/gated_work_queue.hpp"
#include "platform/pixel_image.hpp"
#include "platform/clock.hpp"
#include "platform/image_codec.hpp"
#include "platform/text_recognizer.hpp"

#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

struct VisionPerceptionRegion {
    std::string text;
    float confidence = 0;
    // Window points, origin at the window's top-left corner.
    Rect localFrame;
    double normX = 0;
    double normY = 0;
    double normW = 0;
    double normH = 0;
    std::string role = "ocr_text";
    std::string source = "perception";
    bool operator==(const VisionPerceptionRegion&) const = default;
};

struct VisionPerceptionResult {
    // "ok", "timeout" or "failed" (the snapshot adds "unavailable").
    std::string status;
    std::string engine = "vision";
    std::vector<VisionPerceptionRegion> regions;
    std::optional<std::string> reason;

    nlohmann::json summaryJSON() const;
    bool operator==(const VisionPerceptionResult&) const = default;
};

namespace VisionPerception {

inline constexpr double defaultIoUThreshold = 0.6;
inline constexpr float defaultMinimumConfidence = 0.25F;
inline constexpr int defaultMaxImageDimension = 1600;
inline constexpr double defaultTimeoutSeconds = 5.0;
inline constexpr double defaultColdStartTimeoutSeconds = 15.0;
inline constexpr double defaultRowTolerancePoints = 6.0;
inline constexpr int defaultMaxRegions = 200;
inline const std::vector<std::string> defaultLanguages = {"zh-Hans", "zh-Hant", "en-US"};

inline constexpr int minimumImageDimension = 64;
inline constexpr double minimumPassSeconds = 0.05;
inline constexpr double minimumFallbackSeconds = 1.0;
inline constexpr double maximumFallbackSeconds = 3.0;
inline constexpr double minimumRegionSidePoints = 2;
inline constexpr int concurrentPassesPerKind = 4;
// Passes waiting for a thread beyond this many are refused (and count as timed out).
inline constexpr std::size_t pendingPassLimit = 16;
inline constexpr int warmUpImageSide = 32;

struct WindowLocalBox {
    Rect localFrame;
    double normX = 0;
    double normY = 0;
    double normW = 0;
    double normH = 0;
    bool operator==(const WindowLocalBox&) const = default;
};

double effectiveTimeoutSeconds(double requested, bool isWarm, double coldStartFloor);
// The fast pass's budget; none below a 1 s request.
std::optional<double> fallbackTimeoutSeconds(double requested);
std::shared_ptr<const PixelImage> downscaleIfNeeded(ImageCodec& codec, std::shared_ptr<const PixelImage> image, int maxDimension);
WindowLocalBox visionBoxToWindowLocal(const Rect& box, const Size& windowSize);
double intersectionOverUnion(const Rect& first, const Rect& second);
std::vector<VisionPerceptionRegion> filterOverlappingRegions(std::vector<VisionPerceptionRegion> regions,
    const std::vector<Rect>& existingFrames, double iouThreshold);
std::vector<VisionPerceptionRegion> sortRegionsReadingOrder(std::vector<VisionPerceptionRegion> regions, double rowTolerance);
// Steps 9 to 12 of a recognition: observations to regions, ordered, filtered and capped.
std::vector<VisionPerceptionRegion> regionsFromObservations(const std::vector<RecognizedTextObservation>& observations,
    const Size& windowSize, const std::vector<Rect>& existingAXFrames, double iouThreshold, float minimumConfidence, int maxRegions);

TextRecognitionOptions accurateOptions();
TextRecognitionOptions fastOptions();

struct PassResult {
    std::optional<std::vector<RecognizedTextObservation>> value;
    bool timedOut = false;
    std::optional<std::string> error;
};

class Runner {
public:
    Runner(TextRecognizer& recognizer, ImageCodec& codec, Clock& clock);
    ~Runner();
    Runner(const Runner&) = delete;
    Runner& operator=(const Runner&) = delete;

    VisionPerceptionResult recognizeText(std::shared_ptr<const PixelImage> image, const Size& windowSize,
        const std::vector<Rect>& existingAXFrames, double iouThreshold, float minimumConfidence, int maxRegions, int maxImageDimension,
        double timeoutSeconds);
    // Returns at once; the first call starts the one-time warm-up.
    void warmUpAsync();
    bool isWarm();

    PassResult runPassWithTimeout(GatedWorkQueue& queue, double timeoutSeconds, std::function<TextRecognitionOutcome()> work,
        const std::function<void()>& cancel);
    PassResult runRecognitionWithFallback(double primaryTimeout, std::optional<double> fallbackTimeout,
        std::function<TextRecognitionOutcome()> primaryWork, const std::function<void()>& primaryCancel,
        std::function<TextRecognitionOutcome()> fallbackWork, const std::function<void()>& fallbackCancel);

private:
    // Shared with passes that may outlive a call.
    struct WarmUpState {
        std::mutex lock;
        bool warmedUp = false;
        bool scheduled = false;
    };

    std::function<TextRecognitionOutcome()> passWork(std::shared_ptr<TextRecognitionRequest> request,
        std::shared_ptr<const PixelImage> image);

    TextRecognizer& recognizer_;
    ImageCodec& codec_;
    Clock& clock_;
    std::shared_ptr<WarmUpState> warmUp_ = std::make_shared<WarmUpState>();
    // Last: their threads stop before anything they use.
    GatedWorkQueue ocrQueue_{concurrentPassesPerKind, pendingPassLimit};
    GatedWorkQueue fallbackOcrQueue_{concurrentPassesPerKind, pendingPassLimit};
};

} // namespace VisionPerception

} // namespace orvane
