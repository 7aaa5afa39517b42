#pragma once
// The provider's cache of recent snapshots, so that an action can be checked against what
// the client saw. Snapshots are kept by their own id and under alias keys derived from the
// application and window the observing request named (per namespace: "session:…",
// "worktree:…" or "default"); the highest client sequence id seen per window is tracked.
// Entries leave by count (32) and age (120 s); evicted ids are remembered (256) so that
// validation can tell "expired" from "unknown".
//
// Every remembered snapshot is stored once, immutable, and shared by its id entry and all its
// alias keys (up to 28): a snapshot carries its tree text and screenshot, so a copy per key would
// multiply the cache's size. Lookups hand out copies, so what a caller holds never changes.
//
// Not thread-safe: the provider touches it only under the provider lock.

#include "core/protocol/json_value.hpp"
#include "core/snapshot/snapshot.hpp"

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

namespace ComputerSnapshotCachePolicy {

inline constexpr std::size_t maxEntries = 32;
inline constexpr std::chrono::seconds maxAge{120};
inline constexpr std::size_t maxTrackedExternalWindows = 128;
inline constexpr std::size_t maxExpiredSnapshotIds = 256;

using WallTime = std::chrono::system_clock::time_point;

struct TrackedSequence {
    std::uint64_t sequence = 0;
    WallTime updatedAt;
    bool operator==(const TrackedSequence&) const = default;
};
using TrackedSequences = std::map<std::string, TrackedSequence>;

bool isExpired(WallTime createdAt, WallTime now);
bool shouldPrune(std::size_t entryCount, WallTime createdAt, WallTime now);
void pruneTrackedExternalSequences(TrackedSequences& table, WallTime now, std::size_t maxCount);

} // namespace ComputerSnapshotCachePolicy

// "session:{session}", else "worktree:{worktree}", else "default".
std::string snapshotNamespace(const JSONParams& params);
// The lower-cased name followed by "#windowIndex:{n}".
std::string snapshotWindowIndexKey(const std::string& name, std::int64_t windowIndex);

class SnapshotCache {
public:
    using WallClock = std::function<ComputerSnapshotCachePolicy::WallTime()>;

    explicit SnapshotCache(WallClock now);

    // Records the client's sequence id for the snapshot's window, keeping the highest seen.
    void recordExternalSequence(const JSONParams& params, const Snapshot& snapshot, std::uint64_t sequence);
    void rememberSnapshot(const std::string& query, const AppDescriptor& app, const Snapshot& snapshot, const JSONParams& params,
        std::optional<std::int64_t> windowIndex);
    void pruneSnapshotCache();

    // The snapshot a request refers to, by "snapshotId" or by its app and window selector;
    // the window selector is read by the caller (its errors are the caller's).
    std::optional<Snapshot> cachedSnapshot(const JSONParams& params, std::optional<std::uint32_t> windowId,
        std::optional<std::int64_t> windowIndex) const;
    std::optional<std::string> resolveTrackedLatestSnapshotId(const std::optional<std::string>& requestedSnapId,
        const std::string& windowTrackKey, const std::optional<Snapshot>& cached) const;

    static std::string windowTrackKey(const JSONParams& params, const Snapshot& snapshot);

    bool isExpiredSnapshotId(const std::string& id) const;
    const std::map<std::string, std::shared_ptr<const Snapshot>>& snapshotsById() const { return snapshotsById_; }
    const std::deque<std::string>& expiredSnapshotIds() const { return expiredSnapshotIds_; }
    const ComputerSnapshotCachePolicy::TrackedSequences& latestExternalSeqByWindow() const { return latestExternalSeqByWindow_; }
    std::shared_ptr<const Snapshot> snapshotUnderKey(const std::string& key) const;

private:
    struct CachedSnapshotEntry {
        std::string snapshotId;
        std::vector<std::string> keys;
        ComputerSnapshotCachePolicy::WallTime createdAt;
    };

    WallClock now_;
    std::map<std::string, std::shared_ptr<const Snapshot>> snapshots_;
    std::map<std::string, std::shared_ptr<const Snapshot>> snapshotsById_;
    std::deque<std::string> expiredSnapshotIds_;
    ComputerSnapshotCachePolicy::TrackedSequences latestExternalSeqByWindow_;
    std::deque<CachedSnapshotEntry> snapshotEntries_;
};

} // namespace orvane
