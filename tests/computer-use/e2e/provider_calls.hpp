#pragma once
// One session of the built provider for an end-to-end suite, started as a host starts it, and its
// requests as the suites read them: the result, or the error as "code: message".

#include "client/provider_session.hpp"

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

namespace orvane::testing {

inline constexpr auto providerStartBound = std::chrono::milliseconds(10000);
inline constexpr auto providerAnswerBound = std::chrono::milliseconds(60000);

// The built provider in agent mode on this process's display; null with `error` set.
inline std::unique_ptr<client::ProviderSession> startProvider(std::string& error)
{
    client::SessionFailure failure;
    auto session = client::ProviderSession::start({ORVANE_PROVIDER_PATH, providerStartBound, providerAnswerBound}, failure);
    if (!session)
        error = "cannot start the provider: " + failure.message;
    return session;
}

// One request: the result, or null with the error as "code: message" ("session: …" when the
// session itself failed).
inline std::pair<nlohmann::json, std::string> providerCall(client::ProviderSession& session, const std::string& method, const nlohmann::json& params)
{
    client::SessionFailure failure;
    const auto answer = session.request(method, params, failure);
    if (!answer)
        return {nullptr, "session: " + failure.message};
    if (!answer->value("ok", false))
        return {nullptr, (*answer)["error"].value("code", "") + ": " + (*answer)["error"].value("message", "")};
    return {(*answer)["result"], ""};
}

} // namespace orvane::testing
