#include "core/actions/target_validation.hpp"

#include "core/protocol/parameter_readers.hpp"
#include "core/protocol/provider_error.hpp"

#include <cmath>
#include <vector>

namespace orvane::TargetValidation {

namespace {

struct RequestedSlot {
    std::int64_t index = 0;
    std::optional<std::string> token;
    std::optional<std::string> snapshotId;
    std::optional<std::string> expectedSignature;
    bool allowUncached = false;
};

[[noreturn]] void fail(SnapshotTokenValidationError error)
{
    throw ProviderError::detailed(std::move(error.code), std::move(error.message), std::move(error.details));
}

std::optional<SnapshotElementIdentity> identityAt(const Snapshot& snapshot, std::int64_t index)
{
    auto record = snapshot.elements.find(index);
    if (record == snapshot.elements.end() || !record->second)
        return std::nullopt;
    return identity(*record->second);
}

} // namespace

std::optional<Rect> targetBounds(const JSONParams& params)
{
    auto bounds = params.find("targetBounds");
    if (bounds == params.end() || !bounds->second.object())
        return std::nullopt;
    const auto& object = *bounds->second.object();
    auto number = [&](const char* key) -> std::optional<double> {
        auto value = object.find(key);
        if (value == object.end() || !value->second.number() || !std::isfinite(*value->second.number()))
            return std::nullopt;
        return *value->second.number();
    };
    const auto x = number("x"), y = number("y"), w = number("w"), h = number("h");
    if (!x || !y || !w || !h || *w <= 0 || *h <= 0)
        return std::nullopt;
    return Rect{{*x, *y}, {*w, *h}};
}

SnapshotElementIdentity identity(const ElementRecord& record)
{
    return {record.index, record.role, record.name, record.actions, record.signature};
}

void validateRequestedElements(const SnapshotCache& cache, const std::optional<Snapshot>& cached, const Snapshot& current,
    const JSONParams& params, bool allowPerceptionTarget)
{
    const bool allowUncached = optionalFlag(params, "allowUncached", false);
    const auto windowTrackKey = SnapshotCache::windowTrackKey(params, current);
    const auto snapshotId = optionalString(params, "snapshotId");
    auto isExpired = [&](const std::optional<std::string>& id) { return id && cache.isExpiredSnapshotId(*id); };

    std::vector<RequestedSlot> slots;
    if (optionalString(params, "targetSource") == "perception") {
        auto point = SnapshotToken::validatePerceptionTarget({
            .allowPerceptionTarget = allowPerceptionTarget,
            .elementToken = optionalString(params, "elementToken"),
            .requestedSnapshotId = snapshotId,
            .latestSnapshotId = cache.resolveTrackedLatestSnapshotId(snapshotId, windowTrackKey, cached),
            .cachedSnapshotExpired = isExpired(snapshotId),
            .targetBounds = targetBounds(params),
            .windowSize = current.windowBounds.size,
        });
        if (auto* error = std::get_if<SnapshotTokenValidationError>(&point))
            fail(std::move(*error));
    } else {
        for (const char* key : {"elementIndex", "fromElementIndex"}) {
            if (auto index = optionalInteger(params, key))
                slots.push_back({*index, optionalString(params, "elementToken"), snapshotId, optionalString(params, "expectedSignature"),
                    allowUncached});
        }
    }
    if (auto index = optionalInteger(params, "toElementIndex")) {
        auto toSnapshotId = optionalString(params, "toSnapshotId");
        slots.push_back({*index, optionalString(params, "toElementToken"), toSnapshotId ? toSnapshotId : snapshotId,
            optionalString(params, "toExpectedSignature"), optionalFlag(params, "toAllowUncached", allowUncached)});
    }

    for (const auto& slot : slots) {
        // The snapshot the slot names, when the cache still holds it; otherwise the one the client saw.
        const Snapshot* snapshot = cached ? &*cached : nullptr;
        if (slot.snapshotId) {
            if (auto found = cache.snapshotsById().find(*slot.snapshotId); found != cache.snapshotsById().end())
                snapshot = found->second.get();
        }
        auto error = SnapshotToken::validateTarget({
            .requestedIndex = slot.index,
            .elementToken = slot.token,
            .requestedSnapshotId = slot.snapshotId,
            .expectedSignature = slot.expectedSignature,
            .allowUncached = slot.allowUncached,
            .cachedSnapshotId = snapshot ? std::optional(snapshot->id) : std::nullopt,
            .latestSnapshotId = cache.resolveTrackedLatestSnapshotId(slot.snapshotId, windowTrackKey, cached),
            .cachedSnapshotExpired = isExpired(slot.snapshotId),
            .cachedElement = snapshot ? identityAt(*snapshot, slot.index) : std::nullopt,
            .currentElement = identityAt(current, slot.index),
        });
        if (error)
            fail(std::move(*error));
    }
}

} // namespace orvane::TargetValidation
