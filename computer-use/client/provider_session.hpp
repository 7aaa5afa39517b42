#pragma once
// ProviderSession starts the provider the way a host does and talks to it: a fresh socket
// path in a private 0700 folder, a fresh 0600 token file, the provider as a child process,
// one authenticated connection. Closing the session ends the provider (its owner session
// closes) and removes the folder.
//
// Not thread-safe: one caller sends one request at a time.

#include <chrono>
#include <functional>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <sys/types.h>

namespace orvane::client {

struct ProviderSessionOptions {
    // The provider program; empty means the one beside this program.
    std::string providerPath;
    std::chrono::milliseconds startBound{10000};
    std::chrono::milliseconds answerBound{120000};
};

// A failure of the session itself (not an error answer of the provider).
struct SessionFailure {
    std::string message;
    // The wait was given up because its wake descriptor became readable; the session goes on
    // and the late answer is discarded.
    bool abandoned = false;
};

// How a caller waits for an answer besides the answer bound: a descriptor that ends the wait
// when it becomes readable, and a callback run every tick of the wait.
struct RequestWait {
    int wakeDescriptor = -1;
    std::chrono::milliseconds tickInterval{1000};
    std::function<void(std::chrono::milliseconds waited)> onTick;
};

class ProviderSession {
public:
    static constexpr auto exitBound = std::chrono::milliseconds(5000);

    // Absent with `failure` set when the provider cannot be started or reached.
    [[nodiscard]] static std::unique_ptr<ProviderSession> start(const ProviderSessionOptions& options, SessionFailure& failure);
    ~ProviderSession();
    ProviderSession(const ProviderSession&) = delete;
    ProviderSession& operator=(const ProviderSession&) = delete;

    // Sends one request and returns the provider's whole answer envelope; absent with
    // `failure` set when the connection fails or no answer comes within the bound.
    std::optional<nlohmann::json> request(const std::string& method, const nlohmann::json& params, SessionFailure& failure);
    // The same, waiting as `wait` says. An abandoned request's answer, when it comes, is
    // skipped by the next request.
    std::optional<nlohmann::json> request(const std::string& method, const nlohmann::json& params, SessionFailure& failure,
        const RequestWait& wait);

    // Sends one request without parameters on a connection of its own, closed after its
    // answer: for requests that must not queue behind the one in progress on the session's
    // connection (cancelWaits). Absent with `failure` set when no answer came within `bound`.
    std::optional<nlohmann::json> requestAside(const std::string& method, SessionFailure& failure, std::chrono::milliseconds bound);

    // False once the provider process has ended; `exitDescription` then says how.
    bool providerRunning();
    const std::string& exitDescription() const { return exitDescription_; }

    pid_t providerPid() const { return providerPid_; }
    const std::string& socketPath() const { return socketPath_; }
    // The session's token, for further connections of the same host.
    const std::string& token() const { return token_; }

private:
    ProviderSession() = default;
    bool launch(const ProviderSessionOptions& options, SessionFailure& failure);
    void endProvider();

    std::string folder_;
    std::string socketPath_;
    std::string tokenPath_;
    std::string token_;
    pid_t providerPid_ = -1;
    int connection_ = -1;
    std::string received_;
    std::int64_t nextId_ = 1;
    std::chrono::milliseconds answerBound_{0};
    std::string exitDescription_;
};

// The provider program installed beside the running program.
std::string defaultProviderPath();

} // namespace orvane::client
