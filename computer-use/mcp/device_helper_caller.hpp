#pragma once
// DeviceHelperCaller runs the device tools' calls on one device helper (orvane_sim_helper),
// started at the first device call and kept for the MCP session. When the helper has ended,
// the next call starts a new one, attaches the device that was attached before and says so; a
// helper that ends or stops answering during a call fails that call only. Destroying the
// caller ends the helper.
//
// Thread-safe: calls are serialised (the helper answers its commands in order); a call waiting
// for its turn or for its answer ends when its cancel signal fires, and the late answer is
// skipped by its id.

#include "device_helper_process.hpp"
#include "tool_caller.hpp"

#include <memory>
#include <mutex>
#include <optional>

namespace orvane::mcp {

class DeviceHelperCaller : public ToolCaller {
public:
    // How long the helper is given to answer one command (an accessibility tree of a full
    // desktop takes seconds).
    static constexpr auto answerBoundMilliseconds = std::chrono::milliseconds(60000);
    // How often a waiting call reports progress.
    static constexpr auto progressIntervalMilliseconds = std::chrono::milliseconds(1000);
    // How long a helper whose pipe broke is given to end, so the answer can say how.
    static constexpr auto brokenExitMilliseconds = std::chrono::milliseconds(1000);

    explicit DeviceHelperCaller(std::string helperPath);
    ~DeviceHelperCaller() override;

    CallAnswer call(const ProviderRequest& request, const CallControl& control) override;

    // Ends the helper; the next call starts a new one.
    void endHelper();
    // The running helper's process id, or -1.
    pid_t helperPid();

    // The helper installed beside the running program, or else the one of this build tree.
    static std::string defaultHelperPath();

private:
    // Starts a helper when none runs; false with the failure in `answer`.
    bool ensureHelper(CallAnswer& answer, const ProviderRequest& request);

    std::string helperPath_;
    std::timed_mutex turn_;
    std::unique_ptr<DeviceHelperProcess> helper_;
    // Set once a helper has run, so that a restart is announced.
    bool hadHelper_ = false;
    std::string endedBecause_;
    // The device of the last successful attach, attached again by a new helper.
    std::optional<std::string> attachedUdid_;
};

} // namespace orvane::mcp
