#include "task_agent.hpp"

#include <cstdio>
#include <cstdlib>
#include <thread>

namespace orvane::testing {

nlohmann::json TaskAgent::request(const std::string& method, nlohmann::json params)
{
    if (!params.contains("app"))
        params["app"] = app_;
    client::SessionFailure failure;
    const auto answer = session_.request(method, params, failure);
    if (!answer)
        throw TaskFailure(method + ": session: " + failure.message);
    if (!answer->value("ok", false))
        throw TaskFailure(method + ": " + (*answer)["error"].value("code", "") + ": " + (*answer)["error"].value("message", ""));
    return (*answer)["result"];
}

nlohmann::json TaskAgent::read(const std::string& method, nlohmann::json params)
{
    auto result = request(method, std::move(params));
    const auto count = ObservationCharacters::ofAnswer(result);
    count_ += count;
    // ORVANE_TASK_TRACE=1 shows each answer read and what it counted, to see where characters go.
    if (const char* trace = std::getenv("ORVANE_TASK_TRACE"); trace && *trace == '1')
        std::fprintf(stderr, "[%s] %zu characters, %zu screenshot bytes: %s\n", method.c_str(), count.text, count.screenshotBytes,
            result.dump().substr(0, 3000).c_str());
    ++requests_;
    return result;
}

nlohmann::json TaskAgent::check(const std::string& method, nlohmann::json params)
{
    return request(method, std::move(params));
}

nlohmann::json TaskAgent::readUntil(const std::string& what, const std::string& method, const nlohmann::json& params,
    const std::function<bool(const nlohmann::json&)>& holds)
{
    const auto deadline = std::chrono::steady_clock::now() + effectBoundMilliseconds;
    while (true) {
        auto answer = read(method, params);
        if (holds(answer))
            return answer;
        if (std::chrono::steady_clock::now() >= deadline)
            throw TaskFailure(what + " never showed within " + std::to_string(effectBoundMilliseconds.count()) + " ms");
        std::this_thread::sleep_for(lookAgainIntervalMilliseconds);
    }
}

void waitUntil(const std::string& what, const std::function<bool(std::string& lastSeen)>& holds)
{
    const auto deadline = std::chrono::steady_clock::now() + TaskAgent::effectBoundMilliseconds;
    std::string lastSeen;
    while (!holds(lastSeen)) {
        if (std::chrono::steady_clock::now() >= deadline)
            throw TaskFailure(what + " never showed within " + std::to_string(TaskAgent::effectBoundMilliseconds.count()) + " ms"
                + (lastSeen.empty() ? "" : ": " + lastSeen.substr(0, 400)));
        std::this_thread::sleep_for(TaskAgent::lookAgainIntervalMilliseconds);
    }
}

} // namespace orvane::testing
