#pragma once
// The built provider as an end-to-end suite drives it: started in agent mode on a headless
// desktop as a host starts it (a socket and a token file in the desktop's folder), one owner
// connection whose handshake was answered, and its requests as the suites read them: the result,
// or the error as "code: message". Suites that look at the protocol itself send lines on the
// owner connection or on further connections and read the answers as they come.
//
// The driver owns the provider process: destroying it hangs the owner connection up (which ends
// the provider), waits a bounded time for it to end and then terminates it. Not thread-safe: one
// test thread sends one request at a time.

#include "support/child_process.hpp"
#include "support/e2e_bounds.hpp"
#include "support/headless_desktop.hpp"
#include "support/line_socket_client.hpp"

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace orvane::testing {

// The programs of this build.
const std::string& builtProviderPath();
const std::string& builtClientPath();

// The command-line client run to its end on `desktop` with `arguments`, starting the built
// provider for itself.
CommandResult runClient(const HeadlessDesktop& desktop, const std::vector<std::string>& arguments,
    std::chrono::milliseconds bound = E2EBounds::clientCommandBound, const std::string& input = {});

// One request's answer: the result, or null with the error as "code: message" ("session: …"
// when no answer came at all).
struct ProviderAnswer {
    nlohmann::json result;
    std::string error;

    bool ok() const { return error.empty(); }
    // The machine code of the error; empty when the request succeeded.
    std::string code() const { return error.substr(0, error.find(": ")); }
};

// The tree text of an observation's answer (a result holding "snapshot"); empty when it has none.
inline std::string treeTextOf(const nlohmann::json& state)
{
    if (!state.is_object() || !state.contains("snapshot") || !state["snapshot"].is_object())
        return "";
    return state["snapshot"].value("treeText", "");
}

struct ProviderDriverOptions {
    // Where the provider's standard output and error go; a log in the desktop's folder when empty.
    std::string logFile = {};
    // Its standard error in a pipe instead (see errorOutput()).
    bool pipeError = false;
};

class ProviderDriver {
public:
    // The provider on `desktop`, its owner connection's handshake answered; null with `error` set.
    [[nodiscard]] static std::unique_ptr<ProviderDriver> start(const HeadlessDesktop& desktop, std::string& error,
        const ProviderDriverOptions& options = {});
    ~ProviderDriver();
    ProviderDriver(const ProviderDriver&) = delete;
    ProviderDriver& operator=(const ProviderDriver&) = delete;

    // One request on the owner connection, its answer waited for.
    ProviderAnswer call(const std::string& method, const nlohmann::json& params = nlohmann::json::object());
    // The same, answering the whole envelope ({"id", "ok", "result" | "error"}); null when no
    // answer came within `bound` or the connection failed.
    nlohmann::json envelope(const std::string& method, const nlohmann::json& params = nlohmann::json::object(),
        std::chrono::milliseconds bound = E2EBounds::providerAnswerBound);

    // A request line with this session's token and a fresh id, for sending as it is.
    std::string requestLine(const std::string& method, const nlohmann::json& params = nlohmann::json::object());
    // Sends a request on the owner connection without waiting for its answer.
    bool send(const std::string& method, const nlohmann::json& params = nlohmann::json::object());
    // The next answer envelope on the owner connection; null after `bound`.
    nlohmann::json nextEnvelope(std::chrono::milliseconds bound = E2EBounds::providerAnswerBound);
    // A further connection of the same host, its handshake answered; null when it was not.
    std::unique_ptr<LineSocketClient> connect();
    // The owner hangs up, which ends the provider.
    void hangUp();

    // The wait status once the provider has ended, waiting at most `bound`.
    std::optional<int> waitForExit(std::chrono::milliseconds bound);
    bool hasExited() { return process_->hasExited(); }
    // What the provider wrote on its standard error so far (with pipeError).
    std::string errorOutput();

    pid_t pid() const { return process_->pid(); }
    const std::string& socketPath() const { return socketPath_; }
    const std::string& token() const { return token_; }
    LineSocketClient& owner() { return *owner_; }

private:
    ProviderDriver() = default;

    std::string socketPath_;
    std::string token_;
    std::unique_ptr<ChildProcess> process_;
    std::unique_ptr<LineSocketClient> owner_;
    long long lastId_ = 0;
};

} // namespace orvane::testing
