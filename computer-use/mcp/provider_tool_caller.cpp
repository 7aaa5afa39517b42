#include "provider_tool_caller.hpp"

#include <thread>

namespace orvane::mcp {

ProviderToolCaller::ProviderToolCaller(client::ProviderSessionOptions options) : options_(std::move(options)) {}

ProviderToolCaller::~ProviderToolCaller()
{
    endProvider();
}

bool ProviderToolCaller::startNow(std::string& failure)
{
    std::lock_guard lock(turn_);
    if (session_)
        return true;
    client::SessionFailure started;
    session_ = client::ProviderSession::start(options_, started);
    if (!session_) {
        failure = started.message;
        return false;
    }
    hadSession_ = true;
    return true;
}

void ProviderToolCaller::endProvider()
{
    std::lock_guard lock(turn_);
    session_.reset();
}

pid_t ProviderToolCaller::providerPid()
{
    std::lock_guard lock(turn_);
    return session_ ? session_->providerPid() : -1;
}

CallAnswer ProviderToolCaller::call(const ProviderRequest& request, const CallControl& control)
{
    CallAnswer answer;
    std::unique_lock lock(turn_, std::defer_lock);
    if (!takeTurn(lock, control)) {
        answer.cancelled = true;
        return answer;
    }
    // A repeatable request whose provider ended before answering goes once more to a new one.
    for (int attempt = 0;; ++attempt) {
        if (session_ && !session_->providerRunning()) {
            endedBecause_ = "the provider had ended (" + session_->exitDescription() + ")";
            session_.reset();
        }
        if (!session_) {
            client::SessionFailure failure;
            session_ = client::ProviderSession::start(options_, failure);
            if (!session_) {
                answer.failure = "provider_unavailable: the provider could not be started: " + failure.message;
                return answer;
            }
            if (hadSession_)
                answer.notice = (endedBecause_.empty() ? std::string("the provider had ended") : endedBecause_)
                    + " and was started again for this call: element indexes and snapshot ids of earlier observations are "
                      "gone, so observe again before acting.";
            hadSession_ = true;
            endedBecause_.clear();
        }
        client::RequestWait wait;
        wait.wakeDescriptor = control.cancel ? control.cancel->descriptor() : -1;
        wait.tickInterval = progressIntervalMilliseconds;
        wait.onTick = control.progress;
        client::SessionFailure failure;
        answer.envelope = session_->request(request.method, request.params, failure, wait);
        if (answer.envelope)
            return answer;
        if (failure.abandoned) {
            // A wait goes on in the provider, holding it, until its timeout: end it, so that the
            // next call is answered now. Actions are left to finish.
            if (request.method == "waitFor" || request.method == "batch") {
                client::SessionFailure ignored;
                session_->requestAside("cancelWaits", ignored, cancelAnswerMilliseconds);
            }
            answer.cancelled = true;
            return answer;
        }
        // The connection is broken: the next call (or this one, once, when it is repeatable)
        // starts a new provider.
        const auto exitDeadline = std::chrono::steady_clock::now() + providerExitMilliseconds;
        bool running = session_->providerRunning();
        while (running && std::chrono::steady_clock::now() < exitDeadline) {
            std::this_thread::sleep_for(providerExitPollMilliseconds);
            running = session_->providerRunning();
        }
        endedBecause_ = running ? "the provider stopped answering (" + failure.message + ")"
                                : "the provider had ended (" + session_->exitDescription() + ")";
        session_.reset();
        if (request.repeatable && attempt == 0 && !(control.cancel && control.cancel->fired()))
            continue;
        answer.failure = "provider_unavailable: " + endedBecause_ + " during this call; the next call starts it again.";
        return answer;
    }
}

} // namespace orvane::mcp
