#pragma once
// Fetches, before a window is rendered, the replies its rendering will ask for, in as few
// round trips as the tree allows: the application's bulk cache (org.a11y.atspi.Cache GetItems)
// gives role, states, name, description, interfaces and the child structure of the objects it
// holds, and every remaining per-object read is sent pipelined, one level of the tree at a time
// (all calls of a level in flight together, their replies collected afterwards).
//
// The bulk cache is used only where it is trustworthy. Its values are read from the objects
// when GetItems is answered, but the set of objects it holds can be stale or partial (Chromium
// can keep a tree from before its page loaded, GTK4 holds only objects already touched). So an
// object missing from the cache is read live, and children come from the cache only when the
// cache holds exactly the parent's child count of children at indexes 0 to count - 1 and none
// of them is defunct; otherwise GetChildren is sent.
//
// The walk is bounded by the renderer's limits: depth, a budget of objects (twice the rendered
// element limit, because anonymous containers are flattened without a line), and for row
// containers only the rows the renderer will visit. Whatever was not fetched is read live
// later, so a partial prefetch changes only the speed.
//
// Runs on the calling thread with a pipeline of its own; the result is a store the caller
// publishes read-only.

#include "atspi_reply_store.hpp"
#include "platform/accessibility_service.hpp"

#include <gio/gio.h>

#include <atomic>
#include <cstdint>
#include <memory>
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
