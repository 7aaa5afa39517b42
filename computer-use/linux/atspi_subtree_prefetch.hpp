#pragma once
// Fetches, before a window is rendered, the replies its rendering will ask for, with many calls in
// flight at once (their replies collected as they come) instead of one blocking call at a time.
// The walk is driven by the replies: an object's own reads are sent as soon as its role and
// interfaces are known, its children visited as soon as they are, so the only waits are about one
// round trip per level of the tree.
//
// The prefetch never asks an application for its own bus address nor for its bulk cache
// (org.a11y.atspi.Cache GetItems): the first client to ask an ATK application for its address
// switches on the bridge's cache, which then walks the application's whole tree there and then.
// Chromium reaches a child by index at a cost that grows with the index, so that walk takes
// minutes over a table of 100,000 rows, during which the browser answers nothing; and the cache's
// reply itself grows with every object of the application. Nor does it list the children of a
// long container of rows (see settleChildren).
//
// The walk is bounded by the renderer's limits: depth, and a budget of objects (twice the
// rendered element limit, because anonymous containers are flattened without a line).
// Whatever was not fetched is read live later, so a partial prefetch changes only the speed.
//
// Runs on the calling thread with a pipeline of its own; the result is a store the caller
// publishes read-only.

#include "atspi_reply_store.hpp"
#include "platform/accessibility_service.hpp"

#include <gio/gio.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace orvane {

class AtspiSubtreePrefetch {
public:
    // The whole prefetch gives up after this long (plus at most one call's own timeout); what
    // was fetched by then is kept.
    static constexpr int prefetchBoundMilliseconds = 3000;
    static constexpr int objectBudgetPerRenderedElement = 2;

    AtspiSubtreePrefetch(GDBusConnection* connection, std::atomic<std::uint64_t>& callCounter, int callTimeoutMilliseconds);

    std::shared_ptr<const AtspiReplyStore> run(const std::string& bus, const std::string& path, const SubtreePrefetchLimits& limits);

private:
    GDBusConnection* connection_;
    std::atomic<std::uint64_t>& callCounter_;
    int callTimeoutMilliseconds_;
};

} // namespace orvane
