#pragma once
// Looking up the element record an action names by index in a snapshot. Pure; safe on any
// thread.

#include "core/snapshot/element_record.hpp"
#include "core/snapshot/snapshot.hpp"

#include <cstdint>
#include <memory>

namespace orvane::SnapshotElements {

// The record with that index, never null; throws ProviderError "element_not_found" naming the
// snapshot's application when the snapshot has none.
std::shared_ptr<const ElementRecord> element(const Snapshot& snapshot, std::int64_t index);

} // namespace orvane::SnapshotElements
