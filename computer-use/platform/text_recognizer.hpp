#pragma once
// Text recognition: line-level text with a confidence and a box normalised to the image,
// origin at its bottom-left corner. A request is made once with its options, performed on one
// image by one thread, and may be cancelled from any other thread, which asks a running
// recognition to stop early (it then answers a failure or what it has). Never throws.

#include "platform/geometry.hpp"
#include "platform/pixel_image.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

enum class TextRecognitionLevel {
    accurate,
    fast,
};

struct TextRecognitionOptions {
    TextRecognitionLevel level = TextRecognitionLevel::accurate;
    bool usesLanguageCorrection = true;
    bool automaticallyDetectsLanguage = false;
    // BCP 47 tags ("en-US", "zh-Hans", "zh-Hant"); a backend uses those it has models for.
    std::vector<std::string> recognitionLanguages;
    bool operator==(const TextRecognitionOptions&) const = default;
};

struct RecognizedText {
    std::string string;
    // 0…1.
    float confidence = 0;
    bool operator==(const RecognizedText&) const = default;
};

struct RecognizedTextObservation {
    // At most one: the best candidate; may be empty.
    std::vector<RecognizedText> topCandidates;
    // Normalised 0…1, origin at the image's bottom-left corner.
    Rect boundingBox;
    bool operator==(const RecognizedTextObservation&) const = default;
};

// Success with the observations (absent: the recogniser produced no result list), or a
// failure with the platform's description of it.
struct TextRecognitionOutcome {
    std::optional<std::vector<RecognizedTextObservation>> observations;
    std::optional<std::string> errorDescription;
};

class TextRecognitionRequest {
public:
    virtual ~TextRecognitionRequest() = default;
    virtual TextRecognitionOutcome perform(const PixelImage& image) = 0;
    virtual void cancel() = 0;
};

class TextRecognizer {
public:
    virtual ~TextRecognizer() = default;
    virtual std::shared_ptr<TextRecognitionRequest> makeRequest(const TextRecognitionOptions& options) = 0;
};

} // namespace orvane
