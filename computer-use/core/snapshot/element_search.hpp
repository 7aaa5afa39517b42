#pragma once
// The answer of "find": the elements of one snapshot that match a query, at most a limit of
// them, each with its record and its line, beside the snapshot's identity without its tree
// text. No match is an answer with no matches, not an error.

#include "core/snapshot/element_query.hpp"
#include "core/protocol/json_value.hpp"
#include "core/snapshot/snapshot.hpp"

#include <cstddef>
#include <nlohmann/json.hpp>

namespace orvane::ElementSearch {

inline constexpr std::size_t defaultMatchLimit = 20;
inline constexpr std::size_t maxMatchLimit = 200;

// "limit": a whole number from 1 to maxMatchLimit, defaultMatchLimit when absent; throws
// "invalid_argument" otherwise.
std::size_t matchLimit(const JSONParams& params);

// `fresh` tells whether the snapshot was observed for this request or is the latest one the
// client had.
nlohmann::json answer(const Snapshot& snapshot, const ElementQuery& query, std::size_t limit, bool fresh, bool appIsActive);

// An answer's "matches": each record as "elements" shows it, with its line.
nlohmann::json matchesJSON(const std::vector<ElementMatch>& matches, std::size_t limit);

} // namespace orvane::ElementSearch
