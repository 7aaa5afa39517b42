#include "core/snapshot/snapshot_elements.hpp"

#include "core/protocol/provider_error.hpp"

namespace orvane::SnapshotElements {

std::shared_ptr<const ElementRecord> element(const Snapshot& snapshot, std::int64_t index)
{
    auto found = snapshot.elements.find(index);
    if (found == snapshot.elements.end() || !found->second)
        throw ProviderError::coded("element_not_found",
            "element " + std::to_string(index) + " is not in the current cached snapshot for " + snapshot.app.name
                + "; run get-app-state again and use a fresh element index");
    return found->second;
}

} // namespace orvane::SnapshotElements
