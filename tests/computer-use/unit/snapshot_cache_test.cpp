#include "core/snapshot/snapshot_cache.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

using namespace std::chrono_literals;
using ComputerSnapshotCachePolicy::WallTime;

AppDescriptor notes()
{
    AppDescriptor app;
    app.name = "Notes";
    app.bundleId = "org.example.Notes";
    app.pid = 412;
    return app;
}

Snapshot snapshotOf(const std::string& id, std::uint32_t windowId = 7)
{
    Snapshot snapshot;
    snapshot.id = id;
    snapshot.app = notes();
    snapshot.windowId = windowId;
    return snapshot;
}

class SnapshotCacheTest : public ::testing::Test {
protected:
    WallTime now_ = WallTime(std::chrono::hours(1000));
    SnapshotCache cache_{[this] { return now_; }};

    void remember(const std::string& id, std::uint32_t windowId = 7, const JSONParams& params = {},
        std::optional<std::int64_t> windowIndex = std::nullopt)
    {
        cache_.rememberSnapshot("notes", notes(), snapshotOf(id, windowId), params, windowIndex);
    }
    std::string cachedId(const JSONParams& params, std::optional<std::uint32_t> windowId = std::nullopt,
        std::optional<std::int64_t> windowIndex = std::nullopt)
    {
        auto found = cache_.cachedSnapshot(params, windowId, windowIndex);
        return found ? found->id : "none";
    }
};

TEST_F(SnapshotCacheTest, TheThirtyThirdSnapshotEvictsTheFirst)
{
    for (int index = 1; index <= 33; ++index)
        remember("S" + std::to_string(index), static_cast<std::uint32_t>(index));
    EXPECT_EQ(cache_.snapshotsById().size(), 32U);
    EXPECT_FALSE(cache_.snapshotsById().contains("S1"));
    EXPECT_TRUE(cache_.isExpiredSnapshotId("S1"));
    EXPECT_EQ(cachedId({{"app", JSONValue("Notes")}}, 1), "none") << "the evicted window's own keys went with it";
    EXPECT_EQ(cachedId({{"app", JSONValue("Notes")}}, 2), "S2");
}

TEST_F(SnapshotCacheTest, EveryKeySharesTheOneStoredSnapshotWhichEvictionReleases)
{
    remember("A", 7, {}, 1);
    const auto stored = cache_.snapshotsById().at("A");
    for (const auto* key : {"window-id:7", "default:window-id:7", "window-index:1", "notes", "notes#window:7", "notes#windowIndex:1",
             "default:org.example.notes#window:7", "pid:412", "default:pid:412#windowindex:1"})
        EXPECT_EQ(cache_.snapshotUnderKey(key), stored) << key << " holds a copy of its own";
    // Later windows take over the plain alias keys; only the 33rd snapshot evicts "A" itself.
    for (int index = 1; index <= 32; ++index)
        remember("S" + std::to_string(index), static_cast<std::uint32_t>(100 + index));
    EXPECT_FALSE(cache_.snapshotsById().contains("A"));
    EXPECT_EQ(stored.use_count(), 1) << "the cache still holds the evicted snapshot";
}

TEST_F(SnapshotCacheTest, ALoneSnapshotExpiresAfterTwoMinutes)
{
    remember("S1");
    now_ += 120s;
    cache_.pruneSnapshotCache();
    EXPECT_TRUE(cache_.snapshotsById().contains("S1"));
    now_ += 1ms;
    cache_.pruneSnapshotCache();
    EXPECT_TRUE(cache_.snapshotsById().empty());
    EXPECT_EQ(cachedId({{"app", JSONValue("notes")}}), "none");
}

TEST_F(SnapshotCacheTest, ExpiredIdsAreRememberedUpTo256)
{
    for (int index = 1; index <= 32 + 257; ++index)
        remember("S" + std::to_string(index));
    EXPECT_EQ(cache_.expiredSnapshotIds().size(), 256U);
    EXPECT_FALSE(cache_.isExpiredSnapshotId("S1"));
    EXPECT_TRUE(cache_.isExpiredSnapshotId("S2"));
}

TEST_F(SnapshotCacheTest, TwoWindowsShareAliasesButKeepTheirWindowKeys)
{
    remember("A", 7);
    remember("B", 8);
    EXPECT_EQ(cachedId({{"app", JSONValue("NOTES")}}), "B");
    EXPECT_EQ(cachedId({{"app", JSONValue("org.example.notes")}}), "B");
    EXPECT_EQ(cachedId({{"app", JSONValue("pid:412")}}), "B");
    EXPECT_EQ(cachedId({{"app", JSONValue("Notes")}}, 7), "A");
    EXPECT_EQ(cachedId({{"app", JSONValue("anything")}}, 7), "A") << "window-id keys ignore the app name";
    EXPECT_EQ(cachedId({{"app", JSONValue("Notes")}}, 9), "none");

    // Evicting A by age removes only the keys that still point to it.
    now_ += 121s;
    remember("C", 9);
    EXPECT_EQ(cachedId({{"app", JSONValue("Notes")}}, 7), "none");
    EXPECT_EQ(cachedId({{"app", JSONValue("notes")}}), "C");
}

TEST_F(SnapshotCacheTest, WindowIndexKeys)
{
    remember("A", 7, {}, 1);
    EXPECT_EQ(cache_.snapshotUnderKey("notes#windowIndex:1")->id, "A");
    EXPECT_EQ(cache_.snapshotUnderKey("default:notes#windowindex:1")->id, "A");
    EXPECT_EQ(cachedId({{"app", JSONValue("Notes")}}, std::nullopt, 1), "A");
    EXPECT_EQ(cachedId({{"app", JSONValue("Notes")}}, std::nullopt, 2), "none");
}

TEST_F(SnapshotCacheTest, NamespacesAreSeparate)
{
    remember("A", 7, {{"session", JSONValue("one")}});
    EXPECT_FALSE(cache_.snapshotUnderKey("notes"));
    EXPECT_FALSE(cache_.snapshotUnderKey("window-id:7"));
    EXPECT_EQ(cache_.snapshotUnderKey("session:one:notes#window:7")->id, "A");
    EXPECT_EQ(cachedId({{"app", JSONValue("notes")}}), "none");
    EXPECT_EQ(cachedId({{"app", JSONValue("notes")}, {"session", JSONValue("one")}}), "A");
    EXPECT_EQ(cachedId({{"app", JSONValue("notes")}, {"session", JSONValue("two")}}), "none");

    remember("B", 7);
    EXPECT_EQ(cachedId({{"app", JSONValue("notes")}, {"session", JSONValue("one")}}), "A")
        << "a namespace never falls back to the plain keys";
}

TEST(SnapshotNamespaceTest, SessionThenWorktreeThenDefault)
{
    EXPECT_EQ(snapshotNamespace({}), "default");
    EXPECT_EQ(snapshotNamespace({{"session", JSONValue("S")}, {"worktree", JSONValue("W")}}), "session:S");
    EXPECT_EQ(snapshotNamespace({{"session", JSONValue("")}, {"worktree", JSONValue("W")}}), "worktree:W");
    EXPECT_EQ(snapshotNamespace({{"session", JSONValue(3)}, {"worktree", JSONValue("")}}), "default");
    EXPECT_EQ(snapshotNamespace({{"session", JSONValue(" Mixed ")}}), "session: Mixed ");
}

TEST_F(SnapshotCacheTest, SnapshotIdFindsTheSnapshotAndAnEvictedOneFallsBackToTheApp)
{
    remember("A", 7);
    remember("B", 7);
    EXPECT_EQ(cachedId({{"snapshotId", JSONValue("A")}, {"app", JSONValue("notes")}}), "A");
    for (int index = 0; index < 40; ++index)
        remember("N" + std::to_string(index), 7);
    EXPECT_EQ(cachedId({{"snapshotId", JSONValue("A")}, {"app", JSONValue("notes")}}), "N39");
}

TEST_F(SnapshotCacheTest, TrackedSequencesKeepTheHighestAndResolveTheLatestId)
{
    const JSONParams params;
    const auto snapshot = snapshotOf("A", 7);
    const std::string key = SnapshotCache::windowTrackKey(params, snapshot);
    EXPECT_EQ(key, "default|pid:412|win:7");
    EXPECT_EQ(cache_.resolveTrackedLatestSnapshotId(std::nullopt, key, snapshot), "A");
    EXPECT_EQ(cache_.resolveTrackedLatestSnapshotId(std::string("s00000003"), key, snapshot), std::nullopt);

    cache_.recordExternalSequence(params, snapshot, 9);
    now_ += 10s;
    cache_.recordExternalSequence(params, snapshot, 5);
    const auto& tracked = cache_.latestExternalSeqByWindow().at(key);
    EXPECT_EQ(tracked.sequence, 9U);
    EXPECT_EQ(tracked.updatedAt, now_);
    EXPECT_EQ(cache_.resolveTrackedLatestSnapshotId(std::nullopt, key, snapshot), "s00000009");
}

TEST(TrackedSequencePruningTest, DropsStaleEntriesThenTheLeastRecentlyUpdated)
{
    const WallTime now(std::chrono::hours(1000));
    ComputerSnapshotCachePolicy::TrackedSequences table;
    table["stale"] = {1, now - 121s};
    table["b"] = {2, now - 5s};
    table["a"] = {3, now - 5s};
    table["fresh"] = {4, now};
    ComputerSnapshotCachePolicy::pruneTrackedExternalSequences(table, now, 2);
    EXPECT_EQ(table.size(), 2U);
    EXPECT_TRUE(table.contains("b")) << "equal times are removed in key order";
    EXPECT_TRUE(table.contains("fresh"));
}

} // namespace
} // namespace orvane
