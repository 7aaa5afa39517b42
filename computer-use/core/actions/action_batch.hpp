#pragma once
// "batch": actions run in order in one request, stopping at the first that fails. Each step is
// a method and its params; the application and window selector of the batch are every step's
// unless a step names its own. The answer tells each step's outcome (or error) and ends with one
// observation: the window as the last step that ran left it.

#include "core/protocol/json_value.hpp"

#include <cstddef>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace orvane::ActionBatch {

inline constexpr std::size_t maxSteps = 50;

struct Step {
    std::string method;
    JSONParams params;
};

// "steps": an array of {"method": an action method or "waitFor", "params": an object}; throws
// "invalid_argument" naming the step that is not one.
std::vector<Step> stepsOf(const JSONParams& params);

// The keys of an action's answer that make the observation after it; the others are its outcome.
bool isObservationKey(const std::string& key);

// Runs the steps through `handle` (which throws ProviderError) until one fails. The answer's
// "steps", "completed" and "stoppedAt"; `lastAnswer` is left holding the last successful step's
// whole answer (null when none succeeded).
nlohmann::json run(const std::vector<Step>& steps,
    const std::function<nlohmann::json(const std::string& method, const JSONParams& params)>& handle, nlohmann::json& lastAnswer);

} // namespace orvane::ActionBatch
