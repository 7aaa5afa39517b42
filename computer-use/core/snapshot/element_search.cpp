#include "core/snapshot/element_search.hpp"

#include "core/protocol/parameter_readers.hpp"
#include "core/snapshot/snapshot_rendering.hpp"

namespace orvane::ElementSearch {

std::size_t matchLimit(const JSONParams& params)
{
    const auto limit = optionalWholeNumberInRange(params, "limit", 1, static_cast<std::int64_t>(maxMatchLimit));
    return limit ? static_cast<std::size_t>(*limit) : defaultMatchLimit;
}

nlohmann::json matchesJSON(const std::vector<ElementMatch>& matches, std::size_t limit)
{
    nlohmann::json shown = nlohmann::json::array();
    for (std::size_t position = 0; position < matches.size() && position < limit; ++position) {
        auto element = SnapshotRendering::elementJSON(*matches[position].record);
        element["line"] = matches[position].line;
        shown.push_back(std::move(element));
    }
    return shown;
}

nlohmann::json answer(const Snapshot& snapshot, const ElementQuery& query, std::size_t limit, bool fresh, bool appIsActive)
{
    const auto matches = ElementQueries::matching(snapshot, query);
    auto summary = SnapshotRendering::snapshotJSON(snapshot, appIsActive);
    summary.erase("treeText");
    return {
        {"snapshot", std::move(summary)},
        {"fresh", fresh},
        {"matches", matchesJSON(matches, limit)},
        {"matchCount", matches.size()},
        {"truncated", matches.size() > limit},
    };
}

} // namespace orvane::ElementSearch
