#include "agent_runtime.hpp"

#include "core/protocol/provider_error.hpp"

namespace orvane {

AgentRuntime::AgentRuntime(std::string socketPath, std::optional<std::string> token, MainLoop& mainLoop, MethodHandler& provider,
    AgentRuntimeHooks hooks, AgentRuntimeSettings settings)
    : socketPath_(std::move(socketPath)), token_(std::move(token)), mainLoop_(mainLoop), provider_(provider), hooks_(std::move(hooks)),
      settings_(settings)
{
}

AgentRuntime::~AgentRuntime() = default;

void AgentRuntime::applicationDidFinishLaunching()
{
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    unclaimedSessionTimeoutCancelled_ = cancelled;

    SocketListener::Callbacks callbacks;
    callbacks.onSessionClaimed = [cancelled] { cancelled->store(true); };
    callbacks.onSessionClosed = [this] { terminate(); };
    callbacks.requestTermination = [this] { terminate(); };
    callbacks.writeDiagnostic = hooks_.writeDiagnostic;
    auto listener = std::make_unique<SocketListener>(socketPath_, token_, provider_, std::move(callbacks));
    try {
        listener->start();
    } catch (const ProviderError& error) {
        hooks_.writeDiagnostic("failed to start computer-use socket: " + error.message() + "\n");
        terminate();
        return;
    }
    listener_ = std::move(listener);

    if (hooks_.warmUpRecognition)
        mainLoop_.postAfter(settings_.recognitionWarmUpDelay, hooks_.warmUpRecognition);
    mainLoop_.postAfter(settings_.unclaimedSessionDeadline, [this, cancelled] {
        if (cancelled->load())
            return;
        hooks_.writeDiagnostic("computer-use agent received no authenticated session before its deadline\n");
        terminate();
    });
}

void AgentRuntime::applicationWillTerminate()
{
    if (unclaimedSessionTimeoutCancelled_)
        unclaimedSessionTimeoutCancelled_->store(true);
    if (listener_)
        listener_->stop();
    if (hooks_.hideOverlay)
        hooks_.hideOverlay();
}

void AgentRuntime::terminate()
{
    mainLoop_.post([this] {
        if (terminating_)
            return;
        terminating_ = true;
        applicationWillTerminate();
        mainLoop_.quit();
    });
}

} // namespace orvane
