#pragma once
// The answer envelope: {"id", "ok": true, "result"} or {"id", "ok": false, "error"},
// and its encoding as one compact line.

#include "core/protocol/provider_error.hpp"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace orvane::ResponseEnvelope {

nlohmann::json success(nlohmann::json id, nlohmann::json result);
nlohmann::json failure(nlohmann::json id, const ProviderError& error);

// Compact JSON followed by one line feed; absent when the answer is not a JSON object.
// Text that is not valid UTF-8 is written with replacement characters rather than
// dropping the whole answer.
std::optional<std::string> encodeLine(const nlohmann::json& answer);

} // namespace orvane::ResponseEnvelope
