#pragma once
// Text recognition for tests: each level (accurate, fast) answers scripted observations, a
// failure, no result list, or hangs until its request is cancelled or the test releases it.
// Every request's options, every performed image's size and every cancel are recorded, and a
// hook runs as each recognition starts (on the recognising thread). The destructor releases
// hangs and waits until every recognition has left. Thread-safe.

#include "platform/text_recognizer.hpp"

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>

namespace orvane {

struct ScriptedRecognition {
    enum class Kind { observations, failure, noResults, hangUntilCancelled };
    Kind kind = Kind::observations;
    std::vector<RecognizedTextObservation> observations;
    std::string errorDescription;

    static ScriptedRecognition lines(std::vector<RecognizedTextObservation> observations)
    {
        return {Kind::observations, std::move(observations), {}};
    }
    static ScriptedRecognition failing(std::string description) { return {Kind::failure, {}, std::move(description)}; }
    static ScriptedRecognition hanging() { return {Kind::hangUntilCancelled, {}, {}}; }
};

// One observation with one candidate.
RecognizedTextObservation scriptedLine(std::string text, float confidence, Rect normalisedBottomLeftBox);

class ScriptedTextRecognizer final : public TextRecognizer {
public:
    struct Performed {
        TextRecognitionLevel level;
        int imageWidth = 0;
        int imageHeight = 0;
    };

    ~ScriptedTextRecognizer() override;

    void script(TextRecognitionLevel level, ScriptedRecognition recognition);
    void onRecognitionStarted(std::function<void(TextRecognitionLevel)> hook);
    void releaseHangs();

    std::vector<TextRecognitionOptions> requests() const;
    std::vector<Performed> performed() const;
    std::vector<TextRecognitionLevel> cancelled() const;
    // Blocks (bounded) until `count` recognitions have finished.
    bool waitForFinished(int count, std::chrono::milliseconds bound) const;

    std::shared_ptr<TextRecognitionRequest> makeRequest(const TextRecognitionOptions& options) override;

private:
    class Request;
    TextRecognitionOutcome perform(Request& request, const PixelImage& image);
    void cancel(Request& request);

    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    std::map<TextRecognitionLevel, ScriptedRecognition> scripts_;
    std::function<void(TextRecognitionLevel)> startHook_;
    std::vector<TextRecognitionOptions> requests_;
    std::vector<Performed> performed_;
    std::vector<TextRecognitionLevel> cancelled_;
    std::uint64_t releaseGeneration_ = 0;
    int inFlight_ = 0;
    int finished_ = 0;
    bool destroying_ = false;
};

} // namespace orvane
