#pragma once
// HelperAnswerReader picks one command's answer out of what the device helper wrote: JSON
// lines, among which stream events ({"event": …}) and the late answers of commands that were
// given up (another "id") are not this answer. Pure functions over a buffer.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace orvane::mcp::HelperAnswerReader {

// The first complete line of `buffer` that answers the command with `id`. The lines before it
// (and it) are consumed; a line not yet ended stays in `buffer`, and so do the lines after the
// answer.
std::optional<nlohmann::json> takeAnswer(std::string& buffer, std::int64_t id);

} // namespace orvane::mcp::HelperAnswerReader
