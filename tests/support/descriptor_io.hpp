#pragma once
// Bounded reads and complete writes on the descriptors tests hold (sockets and pipes).

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::testing {

// Writes every byte; false when the peer is gone or an error occurs (never SIGPIPE).
bool writeAllBytes(int descriptor, std::string_view bytes);

// The next line of `descriptor` without its line feed, with `buffer` holding what was read
// past earlier lines. Absent after `bound`, or at end of input (then `endOfInput` is set).
std::optional<std::string> readLineWithin(int descriptor, std::string& buffer, bool& endOfInput, std::chrono::milliseconds bound);

} // namespace orvane::testing
