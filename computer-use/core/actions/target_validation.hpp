#pragma once
// Checks, before an action touches an application, that every element the request names is
// still the element the client saw and that the observation it refers to is neither expired
// nor superseded. A request names up to two elements by index ("elementIndex" or
// "fromElementIndex", and "toElementIndex"), each optionally backed by a token, a snapshot id
// and an expected signature, or a recognised-text region by its bounds ("targetSource":
// "perception"). Reads the snapshot cache and changes nothing; runs under the provider lock.

#include "core/snapshot/element_record.hpp"
#include "core/protocol/json_value.hpp"
#include "core/snapshot/snapshot.hpp"
#include "core/snapshot/snapshot_cache.hpp"
#include "core/snapshot/snapshot_token.hpp"

#include <optional>

namespace orvane::TargetValidation {

// cached is the snapshot the client most likely saw, current a fresh one of the same window.
// Throws ProviderError: the first failed target's code, message and details, or
// "invalid_argument" for an index that does not fit.
void validateRequestedElements(const SnapshotCache& cache, const std::optional<Snapshot>& cached, const Snapshot& current,
    const JSONParams& params, bool allowPerceptionTarget);

SnapshotElementIdentity identity(const ElementRecord& record);

// "targetBounds" (window-local) when it is an object of four finite numbers with a positive
// width and height.
std::optional<Rect> targetBounds(const JSONParams& params);

} // namespace orvane::TargetValidation
