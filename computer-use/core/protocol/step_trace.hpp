#pragma once
// StepTrace times the steps of a request for a person looking for where its time goes. Each mark
// ends a step: the time from the mark before (or the request's beginning) to this one is that
// step's phase, and the backend's calls to other processes counted meanwhile (CallCounter) are
// that phase's calls. Two readers use it:
// - with a writer (main makes one when ORVANE_STEP_TRACE asks for it), every mark writes one line
//   with the time since the request began and since the previous mark
//   ("click +12.3 ms (4.1 ms) pre-action observation");
// - a request that asks for its trace keeps its phases, and end() gives them back as a Record,
//   which the answer carries under "trace" (toJSON).
// Without either, nothing is measured.
//
// Threads: a request is traced on the thread that began it, and marks, stages and counted calls
// belong to the request of their own thread (requests under the provider lock follow each other,
// but "handshake" and "listApps" run beside them). Calls counted on a thread without a request
// are not kept. The lock only guards the requests' records and keeps lines whole; it is never
// held while a line is written.

#include "platform/call_counter.hpp"
#include "platform/clock.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace orvane {

class StepTrace final : public CallCounter {
public:
    using Writer = std::function<void(const std::string& line)>;

    // One step of a request. Consecutive marks of the same step make one phase.
    struct Phase {
        std::string name;
        double startMilliseconds = 0;
        double durationMilliseconds = 0;
        std::uint64_t calls = 0;
        // By "interface.member".
        std::map<std::string, std::uint64_t> callsByName;
    };
    struct Record {
        std::string request;
        double totalMilliseconds = 0;
        std::vector<Phase> phases;
    };

    enum class Keeping { linesOnly, phases };

    // A request keeps at most this many phases (a long wait observes many times): the steps after
    // the last but one make one last phase, laterStepsName.
    static constexpr std::size_t maxPhasesPerRequest = 256;
    static constexpr const char* laterStepsName = "later steps";

    // Times on `clock`, or on the system's steady clock without one. `write` may be empty: then
    // only requests that keep their phases are traced.
    StepTrace(Clock* clock, Writer write);

    bool writesLines() const { return static_cast<bool>(write_); }

    // Starts the timing of the calling thread's request `request` (over one it had not ended).
    void begin(std::string_view request, Keeping keeping);
    // Ends the calling thread's current step; nothing outside a request.
    void mark(std::string_view step);
    // Ends the calling thread's request: its record when it kept its phases. Time and calls since
    // the last mark make a last phase named `lastStep` (none when empty and nothing was counted).
    std::optional<Record> end(std::string_view lastStep = {});

    // Counts the call for the calling thread's request's current step.
    void countCall(std::string_view interfaceName, std::string_view member) override;

    // Names the marks of one stage of a request: while it lives, the calling thread's marks are
    // named "{stage} / {step}" (stages nest). Nothing without a trace.
    class Stage {
    public:
        Stage(StepTrace* trace, std::string_view name);
        ~Stage();
        Stage(const Stage&) = delete;
        Stage& operator=(const Stage&) = delete;

    private:
        StepTrace* trace_;
    };

    // The line a mark writes; pure, for its test.
    static std::string line(std::string_view request, double sinceBeginMs, double sinceLastMs, std::string_view step);
    // The record as the answer's "trace" shows it: {"method", "totalMs", "dbusCalls", "phases":
    // [{"name", "startMs", "ms", "dbusCalls", "dbus": {"interface.member": count}}]}, times in
    // milliseconds rounded to hundredths.
    static nlohmann::json toJSON(const Record& record);

private:
    struct Active {
        std::string request;
        Keeping keeping = Keeping::linesOnly;
        std::chrono::steady_clock::time_point begun{};
        std::chrono::steady_clock::time_point last{};
        std::vector<std::string> stages;
        // Counted since the last mark.
        Phase current;
        Record record;
    };
    std::chrono::steady_clock::time_point now() const;
    // Closes the step of `active` that ends now under `name`.
    static void closePhase(Active& active, std::string name, std::chrono::steady_clock::time_point now);
    void pushStage(std::string_view name);
    void popStage();

    Clock* const clock_;
    const Writer write_;
    std::mutex lock_;
    std::map<std::thread::id, Active> active_;
    // Requests that keep their phases, so that counting costs nothing while none does.
    std::atomic<int> keepingPhases_ = 0;
};

// Marks a step on the trace when there is one.
inline void traceStep(StepTrace* trace, std::string_view step)
{
    if (trace)
        trace->mark(step);
}

} // namespace orvane
