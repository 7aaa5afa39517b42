#pragma once
// ToolCaller is what the MCP server calls to run one provider request: the provider session in
// the program, a scripted stand-in in tests. A call may block for as long as the provider's
// answer takes; it ends early when its cancel signal fires.

#include "cancel_signal.hpp"
#include "mcp_tool_table.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace orvane::mcp {

struct CallControl {
    std::shared_ptr<CancelSignal> cancel;
    // Run now and then while the call waits, with the time waited so far; may be empty.
    std::function<void(std::chrono::milliseconds waited)> progress;
};

struct CallAnswer {
    // The provider's answer envelope; absent when it could not be had.
    std::optional<nlohmann::json> envelope;
    // Why there is no envelope ("the provider ended during this call ...").
    std::string failure;
    bool cancelled = false;
    // A sentence for the caller to read first: the provider was started again before this call.
    std::optional<std::string> notice;
};

class ToolCaller {
public:
    virtual ~ToolCaller() = default;
    virtual CallAnswer call(const ProviderRequest& request, const CallControl& control) = 0;
};

// How often a call waiting for its turn at a caller looks at its cancel signal.
inline constexpr auto turnPollMilliseconds = std::chrono::milliseconds(20);

// Takes `lock` (one call at a time); false when the call was cancelled while it waited.
inline bool takeTurn(std::unique_lock<std::timed_mutex>& lock, const CallControl& control)
{
    while (!lock.try_lock_for(turnPollMilliseconds)) {
        if (control.cancel && control.cancel->fired())
            return false;
    }
    return true;
}

} // namespace orvane::mcp
