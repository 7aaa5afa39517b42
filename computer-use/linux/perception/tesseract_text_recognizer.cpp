#include "linux/perception/tesseract_text_recognizer.hpp"

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <libyuv/convert_from_argb.h>
#include <libyuv/scale.h>
#include <optional>

// Tesseract runs its OpenMP threads from the thread that calls it; libgomp is loaded with
// libtesseract, and this weak reference finds it without linking it directly.
extern "C" void omp_set_num_threads(int) __attribute__((weak));

namespace orvane {

struct TesseractTextRecognizer::Job {
    TextRecognitionOptions options;
    const PixelImage* image = nullptr;
    std::shared_ptr<std::atomic<bool>> cancelled;
    std::optional<TextRecognitionOutcome> outcome;
    bool finished = false;
};

namespace {

struct TextDelete {
    void operator()(char* text) const { delete[] text; }
};

struct Api {
    std::unique_ptr<tesseract::TessBaseAPI> api;
    bool ready = false;
};

std::string languagesFor(const TextRecognitionOptions& options, const std::vector<std::string>& installed)
{
    std::string languages;
    const auto add = [&](const char* code) {
        if (std::find(installed.begin(), installed.end(), code) == installed.end() || languages.find(code) != std::string::npos)
            return;
        languages += (languages.empty() ? "" : "+") + std::string(code);
    };
    for (const auto& tag : options.recognitionLanguages) {
        if (tag == "zh-Hans")
            add("chi_sim");
        else if (tag == "zh-Hant")
            add("chi_tra");
        else if (tag.rfind("en", 0) == 0)
            add("eng");
    }
    if (languages.empty())
        add("eng");
    return languages;
}

bool cancelRequested(void* flag, int)
{
    return static_cast<std::atomic<bool>*>(flag)->load();
}

} // namespace

class TesseractTextRecognizer::Engines {
public:
    TextRecognitionOutcome recognize(const Job& job)
    {
        const bool accurate = job.options.level == TextRecognitionLevel::accurate;
        auto* api = engineFor(job.options);
        if (!api)
            return failure("tesseract could not load its language data");
        const auto& image = *job.image;
        // Luma plane of the image, scaled up for the accurate level.
        std::vector<std::uint8_t> gray(static_cast<std::size_t>(image.width) * image.height);
        libyuv::ARGBToJ400(image.bgra.data(), static_cast<int>(image.stride()), gray.data(), image.width, image.width, image.height);
        int width = image.width, height = image.height;
        if (accurate) {
            std::vector<std::uint8_t> larger(static_cast<std::size_t>(width) * accurateUpscale * height * accurateUpscale);
            libyuv::ScalePlane(gray.data(), width, width, height, larger.data(), width * accurateUpscale, width * accurateUpscale,
                height * accurateUpscale, libyuv::kFilterBilinear);
            gray = std::move(larger);
            width *= accurateUpscale;
            height *= accurateUpscale;
        }
        api->SetPageSegMode(accurate ? tesseract::PSM_AUTO : tesseract::PSM_SPARSE_TEXT);
        api->SetImage(gray.data(), width, height, 1, width);
        api->SetSourceResolution(screenDotsPerInch * (accurate ? accurateUpscale : 1));
        tesseract::ETEXT_DESC monitor;
        monitor.cancel = cancelRequested;
        monitor.cancel_this = job.cancelled.get();
        const int status = api->Recognize(&monitor);
        if (job.cancelled->load()) {
            api->Clear();
            return failure("the recognition was cancelled");
        }
        if (status != 0) {
            api->Clear();
            return failure("tesseract could not recognise the image");
        }
        std::vector<RecognizedTextObservation> observations;
        std::unique_ptr<tesseract::ResultIterator> iterator(api->GetIterator());
        if (iterator) {
            do {
                std::unique_ptr<char, TextDelete> text(iterator->GetUTF8Text(tesseract::RIL_TEXTLINE));
                int left = 0, top = 0, right = 0, bottom = 0;
                if (!text || !iterator->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom))
                    continue;
                const float confidence = std::clamp(iterator->Confidence(tesseract::RIL_TEXTLINE) / 100.0F, 0.0F, 1.0F);
                const Rect box{{static_cast<double>(left) / width, 1.0 - static_cast<double>(bottom) / height},
                    {static_cast<double>(right - left) / width, static_cast<double>(bottom - top) / height}};
                observations.push_back({{RecognizedText{text.get(), confidence}}, box});
            } while (iterator->Next(tesseract::RIL_TEXTLINE));
        }
        api->Clear();
        return {std::move(observations), std::nullopt};
    }

private:
    static TextRecognitionOutcome failure(std::string description) { return {std::nullopt, std::move(description)}; }

    tesseract::TessBaseAPI* engineFor(const TextRecognitionOptions& options)
    {
        if (installed_.empty()) {
            tesseract::TessBaseAPI probe;
            if (probe.Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY) != 0)
                return nullptr;
            probe.GetAvailableLanguagesAsVector(&installed_);
            probe.End();
        }
        const auto languages = languagesFor(options, installed_);
        if (languages.empty())
            return nullptr;
        auto& slot = engines_[languages];
        if (!slot) {
            slot = std::make_unique<tesseract::TessBaseAPI>();
            if (slot->Init(nullptr, languages.c_str(), tesseract::OEM_LSTM_ONLY) != 0) {
                slot.reset();
                return nullptr;
            }
            // Keep tesseract from writing debug files or printing warnings to standard error.
            slot->SetVariable("debug_file", "/dev/null");
        }
        return slot.get();
    }

    std::vector<std::string> installed_;
    std::map<std::string, std::unique_ptr<tesseract::TessBaseAPI>> engines_;
};

class TesseractTextRecognizer::Request final : public TextRecognitionRequest {
public:
    Request(TesseractTextRecognizer& owner, TextRecognitionOptions options) : owner_(owner), options_(std::move(options)) {}

    TextRecognitionOutcome perform(const PixelImage& image) override
    {
        auto job = std::make_shared<Job>();
        job->options = options_;
        job->image = &image;
        job->cancelled = cancelled_;
        return owner_.run(job);
    }
    void cancel() override { cancelled_->store(true); }

private:
    TesseractTextRecognizer& owner_;
    TextRecognitionOptions options_;
    std::shared_ptr<std::atomic<bool>> cancelled_ = std::make_shared<std::atomic<bool>>(false);
};

TesseractTextRecognizer::TesseractTextRecognizer() : thread_([this](std::stop_token stop) { serve(stop); }) {}

TesseractTextRecognizer::~TesseractTextRecognizer()
{
    {
        std::lock_guard guard(lock_);
        for (auto& job : pending_)
            job->cancelled->store(true);
    }
    thread_.request_stop();
    changed_.notify_all();
}

std::shared_ptr<TextRecognitionRequest> TesseractTextRecognizer::makeRequest(const TextRecognitionOptions& options)
{
    return std::make_shared<Request>(*this, options);
}

TextRecognitionOutcome TesseractTextRecognizer::run(const std::shared_ptr<Job>& job)
{
    std::unique_lock guard(lock_);
    if (pending_.size() >= pendingLimit)
        return {std::nullopt, "too many recognitions are waiting"};
    pending_.push_back(job);
    changed_.notify_all();
    changed_.wait(guard, [&] { return job->finished; });
    return std::move(*job->outcome);
}

void TesseractTextRecognizer::serve(std::stop_token stop)
{
    if (omp_set_num_threads)
        omp_set_num_threads(1);
    Engines engines;
    std::unique_lock guard(lock_);
    for (;;) {
        changed_.wait(guard, stop, [this] { return !pending_.empty(); });
        if (pending_.empty() && stop.stop_requested())
            return;
        auto job = pending_.front();
        pending_.pop_front();
        TextRecognitionOutcome outcome;
        if (job->cancelled->load()) {
            outcome.errorDescription = "the recognition was cancelled";
        } else {
            guard.unlock();
            outcome = engines.recognize(*job);
            guard.lock();
        }
        job->outcome = std::move(outcome);
        job->finished = true;
        changed_.notify_all();
    }
}

} // namespace orvane
