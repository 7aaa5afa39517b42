#include "core/actions/action_batch.hpp"

#include "core/protocol/provider_error.hpp"

#include <array>
#include <string_view>

namespace orvane::ActionBatch {

namespace {

constexpr std::array<std::string_view, 14> stepMethods = {"click", "rightClick", "doubleClick", "moveCursor", "drag", "scroll", "typeText",
    "pasteText", "pressKey", "hotkey", "setValue", "selectText", "performSecondaryAction", "waitFor"};

// What every step inherits from the batch.
constexpr std::array<const char*, 3> inheritedKeys = {"app", "windowId", "windowIndex"};

constexpr std::array<std::string_view, 6> observationKeys
    = {"snapshot", "elements", "screenshot", "screenshotStatus", "perception", "waitFor"};

ProviderError badStep(std::size_t index, const std::string& what)
{
    return ProviderError::coded("invalid_argument", "step " + std::to_string(index) + " " + what);
}

} // namespace

std::vector<Step> stepsOf(const JSONParams& params)
{
    const auto found = params.find("steps");
    const auto* array = found == params.end() ? nullptr : found->second.array();
    if (!array || array->empty())
        throw ProviderError::coded("invalid_argument", "steps must be a non-empty array of {\"method\", \"params\"} objects");
    if (array->size() > maxSteps)
        throw ProviderError::coded("invalid_argument", "a batch takes at most " + std::to_string(maxSteps) + " steps");
    std::vector<Step> steps;
    for (std::size_t index = 0; index < array->size(); ++index) {
        const auto* object = (*array)[index].object();
        if (!object)
            throw badStep(index, "is not an object");
        const auto method = object->find("method");
        const auto* name = method == object->end() ? nullptr : method->second.string();
        bool allowed = false;
        for (const auto candidate : stepMethods)
            allowed = allowed || (name && *name == candidate);
        if (!allowed)
            throw badStep(index, "needs a method that acts on the window (click, typeText, ... or waitFor)");
        Step step{*name, {}};
        if (const auto stepParams = object->find("params"); stepParams != object->end() && !stepParams->second.isNull()) {
            const auto* given = stepParams->second.object();
            if (!given)
                throw badStep(index, "has params that are not an object");
            step.params = *given;
        }
        for (const char* key : inheritedKeys) {
            if (const auto inherited = params.find(key); inherited != params.end() && !step.params.contains(key))
                step.params.emplace(key, inherited->second);
        }
        steps.push_back(std::move(step));
    }
    return steps;
}

bool isObservationKey(const std::string& key)
{
    for (const auto candidate : observationKeys) {
        if (key == candidate)
            return true;
    }
    return false;
}

nlohmann::json run(const std::vector<Step>& steps,
    const std::function<nlohmann::json(const std::string& method, const JSONParams& params)>& handle, nlohmann::json& lastAnswer)
{
    nlohmann::json outcomes = nlohmann::json::array();
    lastAnswer = nullptr;
    std::size_t completed = 0;
    nlohmann::json stoppedAt = nullptr;
    for (std::size_t index = 0; index < steps.size(); ++index) {
        nlohmann::json outcome = {{"index", index}, {"method", steps[index].method}};
        try {
            auto answer = handle(steps[index].method, steps[index].params);
            outcome["ok"] = true;
            for (const auto& [key, value] : answer.items()) {
                if (!isObservationKey(key))
                    outcome[key] = value;
            }
            if (answer.contains("waitFor"))
                outcome["waitFor"] = answer["waitFor"];
            lastAnswer = std::move(answer);
            ++completed;
            outcomes.push_back(std::move(outcome));
        } catch (const ProviderError& error) {
            outcome["ok"] = false;
            outcome["error"] = {{"code", error.code()}, {"message", error.message()}};
            if (!error.details().empty())
                outcome["error"]["details"] = error.details();
            outcomes.push_back(std::move(outcome));
            stoppedAt = index;
            break;
        }
    }
    return {{"steps", outcomes}, {"completed", completed}, {"stoppedAt", stoppedAt}};
}

} // namespace orvane::ActionBatch
