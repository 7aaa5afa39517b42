#pragma once
// The "handshake" answer: the provider's identity and its constant capability description.

#include <nlohmann/json.hpp>
#include <string>

namespace orvane::Handshake {

// `platform` names the platform the provider really runs on ("linux" here).
nlohmann::json capabilityDescription(const std::string& platform);

} // namespace orvane::Handshake
