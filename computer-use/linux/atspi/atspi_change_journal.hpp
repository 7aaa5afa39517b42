#pragma once
// Which objects of which application announced a change, and in what order, from the AT-SPI
// object events on the accessibility bus (property, state, children, text and attribute
// changes; text caret moves only wake a wait). A subtree prefetch reuses what the previous one
// read of an object that announced nothing since, and asks again about the rest.
//
// The events are noted by a filter on the connection, which GDBus runs on its worker thread for
// every message in the order they arrive, before the reply to a later call is handed over. The bus
// keeps the order of one sender's messages to one receiver, so once an application has answered
// a round trip on that connection (settle()), every event it sent before answering has been
// noted. start() registers the events with the AT-SPI registry first (toolkits send only what
// somebody listens to), and the registry tells the applications before it answers; a round trip
// sent after that reaches each application after the news, so nothing an application changes
// after a settle() goes unannounced.
//
// Positions count the events noted. Objects are recorded by (bus name, path) with the position
// of their last event; past maximumRecordedObjects the record is emptied, and what it held can
// no longer be told apart: changedSince() answers nothing for any earlier position. A new
// connection starts a new record the same way.
//
// Threads: the filter runs on GDBus's worker thread, the readers on request threads; the record
// has its own lock. start() and stop() are called by one thread at a time, settle() by any.

#include "linux/runtime/glib_handles.hpp"
#include "linux/dbus/dbus_call_tally.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

typedef struct _GDBusConnection GDBusConnection;

namespace orvane {

class AtspiChangeJournal {
public:
    static constexpr int registerTimeoutMilliseconds = 500;
    static constexpr int settleTimeoutMilliseconds = 200;
    static constexpr std::size_t maximumRecordedObjects = 65536;

    // Object paths, looked up by view.
    struct PathHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view path) const noexcept { return std::hash<std::string_view>{}(path); }
    };
    using Paths = std::unordered_set<std::string, PathHash, std::equal_to<>>;

    AtspiChangeJournal() = default;
    ~AtspiChangeJournal();
    AtspiChangeJournal(const AtspiChangeJournal&) = delete;
    AtspiChangeJournal& operator=(const AtspiChangeJournal&) = delete;

    // Filters this connection's messages (a new connection replaces the old one and forgets what
    // was noted), asks the bus for the events and registers them with the registry: a few
    // blocking calls of registerTimeoutMilliseconds each. Keeps a reference to the connection
    // until stop().
    void start(GDBusConnection* connection);
    void stop();

    // The position after every event the application on `bus` sent before answering a round trip
    // now; nothing when it did not answer within settleTimeoutMilliseconds, when the events could
    // not be registered, or before start().
    // The round trip is counted on `calls`.
    std::optional<std::uint64_t> settle(const std::string& bus, DBusCallTally& calls);

    // Where the record stands now, without a round trip: an event on its way is noted after it.
    // Nothing when the events could not be registered, or before start().
    std::optional<std::uint64_t> position() const;
    // Waits until the application on `bus` announced a change after `position` (or the record
    // was emptied, which may hide one), at most `bound`.
    void waitForChangeAfter(const std::string& bus, std::uint64_t position, std::chrono::milliseconds bound) const;

    // The objects of `bus` that announced a change after `position`; nothing when the record no
    // longer tells.
    std::optional<Paths> changedSince(const std::string& bus, std::uint64_t position) const;

    // One event (the filter's work, and the tests').
    struct Record;
    static void note(Record& record, const std::string& bus, const std::string& path);
    // A text caret move changes nothing a prefetch keeps, so it marks no object; it moves the
    // position and wakes waitForChangeAfter(), for a wait on what a click into a text did.
    static void noteCaretMove(Record& record, const std::string& bus);
    // Forgets everything noted: no earlier position tells any more.
    static void forget(Record& record);
    static std::optional<Paths> changedSince(const Record& record, const std::string& bus, std::uint64_t position);

private:
    std::shared_ptr<Record> record_ = std::make_shared<Record>();
    // Guards connection_ and registered_, which settle() reads on request threads.
    mutable std::mutex lock_;
    OwnedObject<GDBusConnection> connection_;
    unsigned filter_ = 0;
    // The registry took every event.
    bool registered_ = false;
};

struct AtspiChangeJournal::Record {
    mutable std::mutex lock;
    std::uint64_t position = 0;
    // Positions up to this one are no longer told apart.
    std::uint64_t forgottenThrough = 0;
    std::size_t recordedObjects = 0;
    // Bus name → path → the position of its last event.
    std::unordered_map<std::string, std::unordered_map<std::string, std::uint64_t>> changedByBus;
    // Bus name → the position of its last event, kept when changedByBus is emptied.
    std::unordered_map<std::string, std::uint64_t> lastEventByBus;
    // Notified after every event.
    mutable std::condition_variable noted;
};

} // namespace orvane
