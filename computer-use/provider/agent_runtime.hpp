#pragma once
// AgentRuntime runs agent mode: it starts the socket listener once the main loop runs,
// gives the host a bounded time to claim the session, and ends the process when the
// owner session closes, on "terminate", at the deadline, or when the socket cannot be set
// up. Termination stops accepting (the socket file stays) and quits the main loop.
//
// Threads: applicationDidFinishLaunching, the deadline and termination run on the main
// loop; the listener's callbacks arrive on connection and monitor threads and only cancel
// the deadline or post work to the main loop. The destructor, on the main thread once the
// loop has returned, ends the listener: it waits for a running request to finish and joins
// every thread the listener started, so the provider must outlive the runtime.

#include "core/protocol/method_handler.hpp"
#include "platform/main_loop.hpp"
#include "socket_listener.hpp"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

struct AgentRuntimeSettings {
    std::chrono::milliseconds unclaimedSessionDeadline{30000};
    std::chrono::milliseconds recognitionWarmUpDelay{500};
};

struct AgentRuntimeHooks {
    // Starts the background warm-up of text recognition.
    std::function<void()> warmUpRecognition;
    // Hides the agent cursor overlay at once (main thread).
    std::function<void()> hideOverlay;
    // One diagnostic line for standard error.
    std::function<void(std::string_view)> writeDiagnostic;
};

class AgentRuntime {
public:
    AgentRuntime(std::string socketPath, std::optional<std::string> token, MainLoop& mainLoop, MethodHandler& provider,
        AgentRuntimeHooks hooks, AgentRuntimeSettings settings = {});
    ~AgentRuntime();

    // Main thread, once the loop runs.
    void applicationDidFinishLaunching();
    // Main thread, as part of termination.
    void applicationWillTerminate();
    // Any thread: schedules the normal termination on the main loop.
    void terminate();

    bool isListening() const { return listener_ != nullptr; }

private:
    std::string socketPath_;
    std::optional<std::string> token_;
    MainLoop& mainLoop_;
    MethodHandler& provider_;
    AgentRuntimeHooks hooks_;
    AgentRuntimeSettings settings_;
    // The deadline work item: set once the session is claimed or the runtime terminates.
    std::shared_ptr<std::atomic<bool>> unclaimedSessionTimeoutCancelled_;
    bool terminating_ = false;
    std::unique_ptr<SocketListener> listener_;
};

} // namespace orvane
