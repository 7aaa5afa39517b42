#include "core/snapshot/snapshot_cache.hpp"

#include "core/protocol/parameter_readers.hpp"
#include "core/snapshot/snapshot_token.hpp"
#include "core/support/unicode_case.hpp"

#include <algorithm>

namespace orvane {

namespace ComputerSnapshotCachePolicy {

bool isExpired(WallTime createdAt, WallTime now)
{
    return now - createdAt > maxAge;
}

bool shouldPrune(std::size_t entryCount, WallTime createdAt, WallTime now)
{
    return entryCount >= maxEntries + 1 || isExpired(createdAt, now);
}

void pruneTrackedExternalSequences(TrackedSequences& table, WallTime now, std::size_t maxCount)
{
    std::erase_if(table, [&](const auto& entry) { return isExpired(entry.second.updatedAt, now); });
    if (table.size() <= maxCount)
        return;
    std::vector<TrackedSequences::const_iterator> order;
    for (auto it = table.cbegin(); it != table.cend(); ++it)
        order.push_back(it);
    // The map iterates by key, so a stable sort by time keeps equal times in key order.
    std::stable_sort(order.begin(), order.end(),
        [](const auto& left, const auto& right) { return left->second.updatedAt < right->second.updatedAt; });
    const std::size_t excess = table.size() - maxCount;
    std::vector<std::string> doomed;
    for (std::size_t index = 0; index < excess; ++index)
        doomed.push_back(order[index]->first);
    for (const auto& key : doomed)
        table.erase(key);
}

} // namespace ComputerSnapshotCachePolicy

std::string snapshotNamespace(const JSONParams& params)
{
    if (auto session = optionalString(params, "session"); session && !session->empty())
        return "session:" + *session;
    if (auto worktree = optionalString(params, "worktree"); worktree && !worktree->empty())
        return "worktree:" + *worktree;
    return "default";
}

std::string snapshotWindowIndexKey(const std::string& name, std::int64_t windowIndex)
{
    return UnicodeCase::lowercased(name) + "#windowIndex:" + std::to_string(windowIndex);
}

SnapshotCache::SnapshotCache(WallClock now) : now_(std::move(now)) {}

std::string SnapshotCache::windowTrackKey(const JSONParams& params, const Snapshot& snapshot)
{
    return snapshotNamespace(params) + "|pid:" + std::to_string(snapshot.app.pid) + "|win:" + std::to_string(snapshot.windowId);
}

void SnapshotCache::recordExternalSequence(const JSONParams& params, const Snapshot& snapshot, std::uint64_t sequence)
{
    auto& tracked = latestExternalSeqByWindow_[windowTrackKey(params, snapshot)];
    tracked.sequence = std::max(tracked.sequence, sequence);
    tracked.updatedAt = now_();
}

void SnapshotCache::rememberSnapshot(const std::string& query, const AppDescriptor& app, const Snapshot& snapshot, const JSONParams& params,
    std::optional<std::int64_t> windowIndex)
{
    const auto stored = std::make_shared<const Snapshot>(snapshot);
    snapshotsById_[snapshot.id] = stored;

    std::vector<std::string> aliases;
    for (const auto& alias : {query, app.name, app.bundleId.value_or(""), "pid:" + std::to_string(app.pid)}) {
        if (!alias.empty())
            aliases.push_back(UnicodeCase::lowercased(alias));
    }
    const std::string ns = snapshotNamespace(params);
    const bool isDefault = ns == "default";
    const std::string window = std::to_string(snapshot.windowId);
    std::vector<std::string> keys;
    auto store = [&](const std::string& key) {
        snapshots_[key] = stored;
        keys.push_back(key);
    };
    auto storePlainAndNamespaced = [&](const std::string& key) {
        if (isDefault)
            store(key);
        store(ns + ":" + key);
    };

    storePlainAndNamespaced("window-id:" + window);
    if (windowIndex)
        storePlainAndNamespaced("window-index:" + std::to_string(*windowIndex));
    for (const auto& alias : aliases) {
        if (isDefault) {
            store(alias);
            store(alias + "#window:" + window);
            if (windowIndex)
                store(snapshotWindowIndexKey(alias, *windowIndex));
        }
        store(ns + ":" + alias);
        store(ns + ":" + UnicodeCase::lowercased(alias + "#window:" + window));
        if (windowIndex)
            store(ns + ":" + UnicodeCase::lowercased(snapshotWindowIndexKey(alias, *windowIndex)));
    }
    snapshotEntries_.push_back({snapshot.id, std::move(keys), now_()});
    pruneSnapshotCache();
}

void SnapshotCache::pruneSnapshotCache()
{
    const auto now = now_();
    while (!snapshotEntries_.empty()) {
        const auto& oldest = snapshotEntries_.front();
        if (!ComputerSnapshotCachePolicy::shouldPrune(snapshotEntries_.size(), oldest.createdAt, now))
            break;
        CachedSnapshotEntry evicted = std::move(snapshotEntries_.front());
        snapshotEntries_.pop_front();
        snapshotsById_.erase(evicted.snapshotId);
        expiredSnapshotIds_.push_back(evicted.snapshotId);
        while (expiredSnapshotIds_.size() > ComputerSnapshotCachePolicy::maxExpiredSnapshotIds)
            expiredSnapshotIds_.pop_front();
        for (const auto& key : evicted.keys) {
            auto held = snapshots_.find(key);
            // Keys a newer snapshot has taken over stay.
            if (held != snapshots_.end() && held->second->id == evicted.snapshotId)
                snapshots_.erase(held);
        }
    }
    ComputerSnapshotCachePolicy::pruneTrackedExternalSequences(latestExternalSeqByWindow_, now,
        ComputerSnapshotCachePolicy::maxTrackedExternalWindows);
}

std::shared_ptr<const Snapshot> SnapshotCache::snapshotUnderKey(const std::string& key) const
{
    auto found = snapshots_.find(key);
    return found == snapshots_.end() ? nullptr : found->second;
}

std::optional<Snapshot> SnapshotCache::cachedSnapshot(const JSONParams& params, std::optional<std::uint32_t> windowId,
    std::optional<std::int64_t> windowIndex) const
{
    if (auto id = optionalString(params, "snapshotId"); id && !id->empty()) {
        if (auto found = snapshotsById_.find(*id); found != snapshotsById_.end())
            return *found->second;
    }
    auto query = optionalString(params, "app");
    if (!query || query->empty())
        return std::nullopt;
    const std::string app = UnicodeCase::lowercased(*query);
    const std::string ns = snapshotNamespace(params);
    const bool isDefault = ns == "default";

    std::vector<std::string> candidates;
    if (windowId) {
        const std::string window = std::to_string(*windowId);
        candidates.push_back(ns + ":window-id:" + window);
        if (isDefault)
            candidates.push_back("window-id:" + window);
        candidates.push_back(ns + ":" + app + "#window:" + window);
        if (isDefault)
            candidates.push_back(app + "#window:" + window);
    } else if (windowIndex) {
        candidates.push_back(ns + ":window-index:" + std::to_string(*windowIndex));
        if (isDefault)
            candidates.push_back("window-index:" + std::to_string(*windowIndex));
        candidates.push_back(ns + ":" + UnicodeCase::lowercased(snapshotWindowIndexKey(app, *windowIndex)));
        if (isDefault)
            candidates.push_back(snapshotWindowIndexKey(app, *windowIndex));
    } else {
        candidates.push_back(ns + ":" + app);
        if (isDefault)
            candidates.push_back(app);
    }
    for (const auto& key : candidates) {
        if (auto found = snapshotUnderKey(key))
            return *found;
    }
    return std::nullopt;
}

std::optional<std::string> SnapshotCache::resolveTrackedLatestSnapshotId(const std::optional<std::string>& requestedSnapId,
    const std::string& windowTrackKey, const std::optional<Snapshot>& cached) const
{
    if (auto tracked = latestExternalSeqByWindow_.find(windowTrackKey); tracked != latestExternalSeqByWindow_.end())
        return SnapshotToken::formatSnapshotId(tracked->second.sequence);
    if (!requestedSnapId || !SnapshotToken::parseSnapshotSequence(*requestedSnapId)) {
        if (cached)
            return cached->id;
        return std::nullopt;
    }
    return std::nullopt;
}

bool SnapshotCache::isExpiredSnapshotId(const std::string& id) const
{
    return std::find(expiredSnapshotIds_.begin(), expiredSnapshotIds_.end(), id) != expiredSnapshotIds_.end();
}

} // namespace orvane
