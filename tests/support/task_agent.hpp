#pragma once
// An agent's side of one task run: its requests to the provider for one application, each answer
// it reads counted (ObservationCharacters), and the requests a check makes, which it does not
// read. A request that fails ends the run: it throws TaskFailure with the method and the error.

#include "client/provider_session.hpp"
#include "observation_characters.hpp"

#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

namespace orvane::testing {

struct TaskFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class TaskAgent {
public:
    // How often a plain agent looks again while it waits for an effect, and for how long.
    static constexpr auto lookAgainIntervalMilliseconds = std::chrono::milliseconds(250);
    static constexpr auto effectBoundMilliseconds = std::chrono::milliseconds(15000);

    TaskAgent(client::ProviderSession& session, std::string app) : session_(session), app_(std::move(app)) {}

    // A request whose answer the agent reads; its characters are counted.
    nlohmann::json read(const std::string& method, nlohmann::json params);
    // A request for the check of the end state; not counted.
    nlohmann::json check(const std::string& method, nlohmann::json params);
    // The same request, read again every lookAgainIntervalMilliseconds until `holds` accepts its answer;
    // throws after effectBoundMilliseconds naming `what`.
    nlohmann::json readUntil(const std::string& what, const std::string& method, const nlohmann::json& params,
        const std::function<bool(const nlohmann::json&)>& holds);

    const ObservationCharacters::Count& count() const { return count_; }
    int requests() const { return requests_; }

private:
    nlohmann::json request(const std::string& method, nlohmann::json params);

    client::ProviderSession& session_;
    std::string app_;
    ObservationCharacters::Count count_;
    int requests_ = 0;
};

// Waits until `holds` is true (a file on disk, a window title), every lookAgainIntervalMilliseconds; throws
// after effectBoundMilliseconds naming `what` and what `lastSeen` was left holding.
void waitUntil(const std::string& what, const std::function<bool(std::string& lastSeen)>& holds);

} // namespace orvane::testing
