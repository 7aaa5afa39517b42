#pragma once
// BlockingAsync runs an operation that may hang (a screen capture) from the synchronous
// request thread with a hard bound: the operation runs on a thread of its own, the caller
// waits at most the timeout (on the injected clock), and on timeout asks the operation to stop
// through its stop token and fails with "action_timeout". An operation that finishes late
// writes into state it shares with nobody any more, and its result is dropped. The operation
// must not reference anything that can die before it returns other than what it owns or
// what outlives the process's services: the process waits for running operations (bounded)
// before it takes its services down.

#include "core/support/completion_signal.hpp"
#include "core/protocol/provider_error.hpp"

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <thread>
#include <utility>

namespace orvane::BlockingAsync {

// Every caller bounds a capture by this.
inline constexpr double captureTimeoutSeconds = 3.0;

ProviderError timeoutError();

// How long a process that is ending waits for operations still running (timed out ones too).
inline constexpr std::chrono::milliseconds endingWait{2000};

// The count of operations whose threads still run, kept by run().
void operationStarted();
void operationEnded();
// Waits until no operation's thread runs, at most `bound`; false when one still runs.
bool waitUntilNoneRuns(std::chrono::milliseconds bound);

template <typename Value> Value run(Clock& clock, double timeoutSeconds, std::function<Value(std::stop_token)> operation)
{
    struct Box {
        CompletionSignal done;
        std::stop_source stop;
        std::optional<Value> value;
        std::exception_ptr error;
    };
    auto box = std::make_shared<Box>();
    const auto start = clock.monotonicNow();
    operationStarted();
    std::thread([box, operation = std::move(operation)]() mutable {
        {
            // The operation and what it captured are gone before the thread counts as ended.
            auto work = std::move(operation);
            try {
                box->value.emplace(work(box->stop.get_token()));
            } catch (...) {
                box->error = std::current_exception();
            }
            box->done.signal();
        }
        operationEnded();
    }).detach();
    if (!box->done.waitFor(clock, start, durationFromSeconds(timeoutSeconds))) {
        box->stop.request_stop();
        throw timeoutError();
    }
    // The error is taken out of the box so that this thread holds the exception's last
    // reference: the operation's thread may drop the box after this point, and would otherwise
    // free the exception while the caller still reads it through a count ThreadSanitizer
    // cannot see (libstdc++'s exception_ptr).
    if (auto error = std::exchange(box->error, nullptr))
        std::rethrow_exception(error);
    return std::move(*box->value);
}

} // namespace orvane::BlockingAsync
