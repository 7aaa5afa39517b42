#pragma once
// Remembers which object of each application last said it gained focus, from the AT-SPI events
// "object:state-changed:focused" and "focus:" on the accessibility bus. start() registers both
// events with the AT-SPI registry (toolkits send only what somebody listens to) and subscribes
// to their signals; GDBus then calls back on the global default main context, which the
// provider's main loop runs. Without a running loop nothing is recorded and the readers fall
// back to searching for the FOCUSED state.
//
// Threads: the signal callbacks run on the main loop's thread, the readers on request threads;
// the record is guarded by the tracker's own lock. The subscriptions hold a shared reference to
// the record, so a callback that is already on its way after stop() still finds it alive.

#include "linux/runtime/glib_handles.hpp"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

typedef struct _GDBusConnection GDBusConnection;

namespace orvane {

class AtspiFocusTracker {
public:
    static constexpr int registerTimeoutMilliseconds = 500;

    AtspiFocusTracker() = default;
    ~AtspiFocusTracker();
    AtspiFocusTracker(const AtspiFocusTracker&) = delete;
    AtspiFocusTracker& operator=(const AtspiFocusTracker&) = delete;

    // Subscribes on this connection (once per connection; a new connection replaces the old
    // subscriptions) and registers the events with the registry: up to four blocking calls of
    // registerTimeoutMilliseconds each, so callers hold no lock others wait for. The tracker
    // keeps a reference to the connection until stop(). start() and stop() are called by one
    // thread at a time (the owner serialises them); the readers below may run on any thread.
    void start(GDBusConnection* connection);
    void stop();

    // The object path that last gained focus in the application on this bus name.
    std::optional<std::string> focusedPath(const std::string& busName) const;
    // The (bus name, path) of the last object anywhere that gained focus.
    std::optional<std::pair<std::string, std::string>> lastFocused() const;
    // Events seen so far (tests wait on it).
    std::uint64_t eventCount() const;

    // One event: `gained` false removes the record when it names the same object.
    struct Record;
    static void note(Record& record, const std::string& busName, const std::string& path, bool gained);

private:
    std::shared_ptr<Record> record_ = std::make_shared<Record>();
    OwnedObject<GDBusConnection> connection_;
    std::vector<unsigned> subscriptions_;
};

struct AtspiFocusTracker::Record {
    mutable std::mutex lock;
    std::vector<std::pair<std::string, std::string>> focusedByBus;
    std::optional<std::pair<std::string, std::string>> last;
    std::uint64_t events = 0;
};

} // namespace orvane
