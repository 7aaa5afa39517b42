#pragma once
// Text recognition with tesseract. All recognitions run one at a time on one thread that owns
// the engines (tesseract's own OpenMP threads are limited to one: on a two-core machine more
// threads made it about four times slower), so the models are loaded once and memory stays
// flat. The accurate level uses the LSTM engine with the requested languages that are
// installed (chi_sim, chi_tra, eng) on the image scaled up twice, which recognises small
// screen text far better; the fast level uses English alone on the image as it is, with the
// sparse-text page mode. Lines come from the text-line level of the result iterator with
// confidences mapped to 0…1 and boxes normalised with the origin at the bottom-left.
//
// Threads: perform() may be called from any thread and blocks until its recognition ran (or
// was skipped because it was cancelled); at most `pendingLimit` wait. cancel() may be called
// from any thread: a waiting recognition is skipped, a running one stops through tesseract's
// cancel callback. The destructor cancels everything and joins the thread.

#include "platform/text_recognizer.hpp"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace orvane {

class TesseractTextRecognizer final : public TextRecognizer {
public:
    static constexpr std::size_t pendingLimit = 8;
    static constexpr int accurateUpscale = 2;
    // Screen text is about 96 dots per inch.
    static constexpr int screenDotsPerInch = 96;

    TesseractTextRecognizer();
    ~TesseractTextRecognizer() override;

    std::shared_ptr<TextRecognitionRequest> makeRequest(const TextRecognitionOptions& options) override;

    struct Job;

private:
    class Request;
    class Engines;
    TextRecognitionOutcome run(const std::shared_ptr<Job>& job);
    void serve(std::stop_token stop);

    std::mutex lock_;
    std::condition_variable_any changed_;
    std::deque<std::shared_ptr<Job>> pending_;
    // Last: the thread stops before the queue goes.
    std::jthread thread_;
};

} // namespace orvane
