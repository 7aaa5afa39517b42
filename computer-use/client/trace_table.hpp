#pragma once
// TraceTable shows the "trace" of an answer (a request's phases, their times and the D-Bus calls
// sent during each) as a table for a person, the way `computer-use --trace` prints it after the
// answer. Pure; a trace of another shape shows what it can.

#include <nlohmann/json.hpp>
#include <string>

namespace orvane::client::TraceTable {

// Calls named under a phase, most frequent first; the others are summed up as "N more".
inline constexpr std::size_t namedCallsPerPhase = 4;

// "trace of click: 82.10 ms, 143 D-Bus calls", a header and one line per phase (start, duration,
// calls, name), each followed by an indented line of its most frequent calls when it sent any.
std::string render(const nlohmann::json& trace);

} // namespace orvane::client::TraceTable
