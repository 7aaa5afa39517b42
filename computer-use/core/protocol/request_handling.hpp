#pragma once
// handleRequest turns one decoded request into its answer: the token and peer checks,
// "terminate", and the provider call, under the provider lock unless the provider runs the
// method without it (MethodHandler::runsWithoutLock).

#include "core/protocol/method_handler.hpp"
#include "core/protocol/request.hpp"

#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace orvane {

struct RequestContext {
    MethodHandler& provider;
    std::mutex& providerLock;
    const std::optional<std::string>& expectedToken;
    bool authorizedPeer = false;
};

struct HandledRequest {
    nlohmann::json answer;
    // "terminate" was accepted: the caller writes the answer first, then schedules the
    // process's termination, so the answer is never lost to the exit.
    bool terminationRequested = false;
};

HandledRequest handleRequest(const RequestContext& context, const Request& request);

// The answer for a line that failed to decode.
nlohmann::json malformedRequestAnswer(const MalformedRequest& malformed);

} // namespace orvane
