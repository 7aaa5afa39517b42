#pragma once
// A ToolCaller for tests: answers each provider request from a script, records what it was
// asked, and can hold a call until it is cancelled, reporting progress while it waits.

#include "mcp/tool_caller.hpp"

#include <condition_variable>
#include <mutex>
#include <poll.h>
#include <vector>

namespace orvane::mcp {

class ScriptedToolCaller : public ToolCaller {
public:
    CallAnswer call(const ProviderRequest& request, const CallControl& control) override
    {
        {
            std::lock_guard lock(mutex_);
            requests.push_back(request);
            started_ = true;
        }
        changed_.notify_all();
        if (holdUntilCancelled) {
            // Progress once at once, then every round of the wait.
            for (int tick = 0; tick == 0 || !control.cancel->fired(); ++tick) {
                if (control.progress)
                    control.progress(std::chrono::milliseconds(1000 * (tick + 1)));
                pollfd ready{control.cancel->descriptor(), POLLIN, 0};
                poll(&ready, 1, 20);
            }
            return {.envelope = std::nullopt, .failure = {}, .cancelled = true, .notice = std::nullopt};
        }
        CallAnswer answer = next;
        if (!answer.envelope && answer.failure.empty())
            answer.envelope = nlohmann::json{{"id", 1}, {"ok", true}, {"result", {{"ok", true}}}};
        return answer;
    }

    void waitUntilStarted()
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return started_; });
    }

    std::vector<ProviderRequest> requests;
    CallAnswer next;
    bool holdUntilCancelled = false;

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool started_ = false;
};

} // namespace orvane::mcp
