#pragma once
// SocketListener serves the host over the Unix-domain socket it chose: it binds the path
// (never replacing what stands there), accepts connections, runs one request loop per
// connection on a thread of its own, authenticates connections by peer user and token,
// and tracks the single owner session.
//
// Threads: one accept thread; one thread per connection; one hangup-monitor thread per
// authenticated connection. Locks, never nested: providerLock_ around every provider call but
// those of the methods the provider runs without it (MethodHandler::runsWithoutLock),
// sessionLock_ around the session and the connection-id counter, stateLock_ around the
// listening descriptor and the stop flag, connectionsLock_ around the thread registry.
// Callbacks run on whichever thread saw the change, with no lock held.
//
// stop() closes the listening descriptor and leaves the socket file in place; existing
// connections go on. The destructor stops, shuts every connection down and joins all threads:
// a request that is running finishes within its own bounds and its answer is dropped; lines a
// connection has read but not yet handled are never handled.

#include "core/protocol/agent_session_ownership.hpp"
#include "core/protocol/method_handler.hpp"
#include "core/protocol/request_byte_budget.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace orvane {

class SocketListener {
public:
    struct Callbacks {
        std::function<void()> onSessionClaimed;
        std::function<void()> onSessionClosed;
        // Schedules the process's normal termination once "terminate" has been answered; must not block.
        std::function<void()> requestTermination;
        // One diagnostic line for standard error.
        std::function<void(std::string_view)> writeDiagnostic;
    };

    SocketListener(std::string socketPath, std::optional<std::string> token, MethodHandler& provider, Callbacks callbacks);
    ~SocketListener();
    SocketListener(const SocketListener&) = delete;
    SocketListener& operator=(const SocketListener&) = delete;

    // Creates, binds and listens, then starts accepting. Throws ProviderError.
    void start();
    // Stops accepting and closes the listening descriptor; the socket file stays.
    void stop();

    static constexpr std::size_t maxSocketPathBytes = 103;
    static constexpr int listenBacklog = 8;

private:
    struct Connection {
        int descriptor = -1;
        std::thread thread;
        bool finished = false;
    };

    void acceptLoop();
    void connectionLoop(AgentSessionConnectionID id, int descriptor);
    void closeConnection(std::uint64_t id, int descriptor);
    void reapFinishedConnections();
    void failStart(int descriptor);

    std::string socketPath_;
    std::optional<std::string> token_;
    MethodHandler& provider_;
    Callbacks callbacks_;

    std::mutex providerLock_;
    RequestByteBudget requestBytes_;
    std::mutex sessionLock_;
    AgentSessionOwnership sessionOwnership_;
    std::uint64_t lastConnectionID_ = 0;
    std::mutex stateLock_;
    int socketFd_ = -1;
    bool isStopped_ = false;
    // Set by the destructor: connection loops handle no further request.
    std::atomic<bool> isEnding_{false};

    std::thread acceptThread_;
    std::mutex connectionsLock_;
    std::map<std::uint64_t, Connection> connections_;
};

} // namespace orvane
