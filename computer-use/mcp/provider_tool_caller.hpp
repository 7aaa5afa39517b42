#pragma once
// ProviderToolCaller runs tool calls on one provider session, started the way the client starts
// it and kept for the MCP session. When the provider has ended (its deadline, a crash), the next
// call starts a new one and says so; a provider that ends during a call fails that call only.
// Destroying the caller ends the provider.
//
// Thread-safe: calls are serialised (the provider answers one request at a time anyway); a call
// waiting for its turn or for its answer ends when its cancel signal fires.

#include "client/provider_session.hpp"
#include "tool_caller.hpp"

#include <memory>
#include <mutex>

namespace orvane::mcp {

class ProviderToolCaller : public ToolCaller {
public:
    // How often a waiting call reports progress.
    static constexpr auto progressIntervalMilliseconds = std::chrono::milliseconds(1000);
    // How long a provider whose connection broke is given to end, so the answer can say how.
    static constexpr auto providerExitMilliseconds = std::chrono::milliseconds(1000);
    static constexpr auto providerExitPollMilliseconds = std::chrono::milliseconds(20);
    // How long the provider is given to answer the cancelWaits that ends a cancelled wait; it
    // answers without waiting for the lock the wait holds.
    static constexpr auto cancelAnswerMilliseconds = std::chrono::milliseconds(2000);

    explicit ProviderToolCaller(client::ProviderSessionOptions options);
    ~ProviderToolCaller() override;

    CallAnswer call(const ProviderRequest& request, const CallControl& control) override;

    // Starts the provider now rather than at the first call; false (with the reason) when it
    // cannot be started, which the first call then reports again.
    bool startNow(std::string& failure);
    // Ends the provider; the next call starts a new one.
    void endProvider();
    // The running provider's process id, or -1.
    pid_t providerPid();

private:
    client::ProviderSessionOptions options_;
    std::timed_mutex turn_;
    std::unique_ptr<client::ProviderSession> session_;
    // Set once a provider has run, so that a restart is announced.
    bool hadSession_ = false;
    std::string endedBecause_;
};

} // namespace orvane::mcp
