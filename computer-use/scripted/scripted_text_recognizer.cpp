#include "scripted_text_recognizer.hpp"

namespace orvane {

RecognizedTextObservation scriptedLine(std::string text, float confidence, Rect normalisedBottomLeftBox)
{
    return RecognizedTextObservation{{RecognizedText{std::move(text), confidence}}, normalisedBottomLeftBox};
}

class ScriptedTextRecognizer::Request final : public TextRecognitionRequest {
public:
    Request(ScriptedTextRecognizer& owner, TextRecognitionOptions options) : owner_(owner), options_(std::move(options)) {}

    TextRecognitionOutcome perform(const PixelImage& image) override { return owner_.perform(*this, image); }
    void cancel() override { owner_.cancel(*this); }

    ScriptedTextRecognizer& owner_;
    TextRecognitionOptions options_;
    // Guarded by the owner's lock.
    bool cancelled_ = false;
};

ScriptedTextRecognizer::~ScriptedTextRecognizer()
{
    std::unique_lock guard(lock_);
    destroying_ = true;
    changed_.notify_all();
    changed_.wait(guard, [this] { return inFlight_ == 0; });
}

void ScriptedTextRecognizer::script(TextRecognitionLevel level, ScriptedRecognition recognition)
{
    std::lock_guard guard(lock_);
    scripts_[level] = std::move(recognition);
}

void ScriptedTextRecognizer::onRecognitionStarted(std::function<void(TextRecognitionLevel)> hook)
{
    std::lock_guard guard(lock_);
    startHook_ = std::move(hook);
}

void ScriptedTextRecognizer::releaseHangs()
{
    std::lock_guard guard(lock_);
    ++releaseGeneration_;
    changed_.notify_all();
}

std::vector<TextRecognitionOptions> ScriptedTextRecognizer::requests() const
{
    std::lock_guard guard(lock_);
    return requests_;
}

std::vector<ScriptedTextRecognizer::Performed> ScriptedTextRecognizer::performed() const
{
    std::lock_guard guard(lock_);
    return performed_;
}

std::vector<TextRecognitionLevel> ScriptedTextRecognizer::cancelled() const
{
    std::lock_guard guard(lock_);
    return cancelled_;
}

bool ScriptedTextRecognizer::waitForFinished(int count, std::chrono::milliseconds bound) const
{
    std::unique_lock guard(lock_);
    return changed_.wait_for(guard, bound, [&] { return finished_ >= count; });
}

std::shared_ptr<TextRecognitionRequest> ScriptedTextRecognizer::makeRequest(const TextRecognitionOptions& options)
{
    std::lock_guard guard(lock_);
    requests_.push_back(options);
    return std::make_shared<Request>(*this, options);
}

TextRecognitionOutcome ScriptedTextRecognizer::perform(Request& request, const PixelImage& image)
{
    const auto level = request.options_.level;
    std::function<void(TextRecognitionLevel)> hook;
    ScriptedRecognition recognition;
    {
        std::lock_guard guard(lock_);
        ++inFlight_;
        performed_.push_back({level, image.width, image.height});
        hook = startHook_;
        if (auto found = scripts_.find(level); found != scripts_.end())
            recognition = found->second;
    }
    if (hook)
        hook(level);
    TextRecognitionOutcome outcome;
    std::unique_lock guard(lock_);
    switch (recognition.kind) {
    case ScriptedRecognition::Kind::observations:
        outcome.observations = recognition.observations;
        break;
    case ScriptedRecognition::Kind::failure:
        outcome.errorDescription = recognition.errorDescription;
        break;
    case ScriptedRecognition::Kind::noResults:
        break;
    case ScriptedRecognition::Kind::hangUntilCancelled: {
        const auto generation = releaseGeneration_;
        changed_.wait(guard, [&] { return destroying_ || request.cancelled_ || releaseGeneration_ != generation; });
        outcome.errorDescription = "The operation was cancelled.";
        break;
    }
    }
    --inFlight_;
    ++finished_;
    changed_.notify_all();
    return outcome;
}

void ScriptedTextRecognizer::cancel(Request& request)
{
    std::lock_guard guard(lock_);
    request.cancelled_ = true;
    cancelled_.push_back(request.options_.level);
    changed_.notify_all();
}

} // namespace orvane
