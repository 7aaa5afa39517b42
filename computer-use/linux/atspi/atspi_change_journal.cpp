#include "linux/atspi/atspi_change_journal.hpp"

#include "linux/atspi/atspi_registry.hpp"
#include "linux/runtime/glib_hand_off.hpp"

#include <gio/gio.h>

#include <string_view>
#include <utility>

namespace orvane {

namespace {

constexpr const char* objectEvents = "org.a11y.atspi.Event.Object";
constexpr const char* matchRule = "type='signal',interface='org.a11y.atspi.Event.Object'";

// The events that can change what a prefetch keeps of an object. Frames announce nothing
// reliably (a window move changes them all), so they are read again wherever they can change.
constexpr const char* registeredEvents[] = {
    "object:property-change",
    "object:state-changed",
    "object:children-changed",
    "object:text-changed",
    "object:attributes-changed",
    // Wakes a wait only: a click into a text shows itself by nothing else.
    "object:text-caret-moved",
};

// Object events that change nothing a prefetch keeps.
bool changesNothingKept(std::string_view member)
{
    return member == "BoundsChanged" || member == "TextCaretMoved" || member == "TextSelectionChanged";
}

GDBusMessage* noteEvent(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer data)
{
    if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_SIGNAL)
        return message;
    const char* interface = g_dbus_message_get_interface(message);
    const char* member = g_dbus_message_get_member(message);
    const char* sender = g_dbus_message_get_sender(message);
    const char* path = g_dbus_message_get_path(message);
    if (!interface || !member || !sender || !path || std::string_view(interface) != objectEvents)
        return message;
    const bool caretMove = std::string_view(member) == "TextCaretMoved";
    if (!caretMove && changesNothingKept(member))
        return message;
    GLibHandOff::receive(data);
    auto& record = **static_cast<std::shared_ptr<AtspiChangeJournal::Record>*>(data);
    if (caretMove)
        AtspiChangeJournal::noteCaretMove(record, sender);
    else
        AtspiChangeJournal::note(record, sender, path);
    GLibHandOff::send(data);
    return message;
}

void releaseRecord(gpointer data)
{
    GLibHandOff::receive(data);
    delete static_cast<std::shared_ptr<AtspiChangeJournal::Record>*>(data);
}

bool callBus(GDBusConnection* connection, const char* method, const char* rule)
{
    OwnedVariant reply(g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method,
        g_variant_new("(s)", rule), nullptr, G_DBUS_CALL_FLAGS_NONE, AtspiChangeJournal::registerTimeoutMilliseconds, nullptr, nullptr));
    return reply != nullptr;
}

} // namespace

AtspiChangeJournal::~AtspiChangeJournal()
{
    stop();
}

void AtspiChangeJournal::start(GDBusConnection* connection)
{
    if (connection == connection_.get())
        return;
    stop();
    // Whatever was noted on another connection says nothing about what this one missed.
    forget(*record_);
    auto* shared = new std::shared_ptr<Record>(record_);
    GLibHandOff::send(shared);
    const unsigned filter = g_dbus_connection_add_filter(connection, noteEvent, shared, releaseRecord);
    bool registered = callBus(connection, "AddMatch", matchRule);
    for (const char* event : registeredEvents)
        registered = AtspiRegistry::registerEvent(connection, event, registerTimeoutMilliseconds) && registered;
    std::lock_guard guard(lock_);
    connection_.reset(G_DBUS_CONNECTION(g_object_ref(connection)));
    filter_ = filter;
    registered_ = registered;
}

void AtspiChangeJournal::stop()
{
    OwnedObject<GDBusConnection> connection;
    {
        std::lock_guard guard(lock_);
        connection = std::move(connection_);
        registered_ = false;
    }
    if (!connection)
        return;
    if (!g_dbus_connection_is_closed(connection.get()))
        (void)callBus(connection.get(), "RemoveMatch", matchRule);
    g_dbus_connection_remove_filter(connection.get(), std::exchange(filter_, 0));
}

std::optional<std::uint64_t> AtspiChangeJournal::settle(const std::string& bus, DBusCallTally& calls)
{
    OwnedObject<GDBusConnection> connection;
    {
        std::lock_guard guard(lock_);
        if (!connection_ || !registered_)
            return std::nullopt;
        connection.reset(G_DBUS_CONNECTION(g_object_ref(connection_.get())));
    }
    // The application itself answers Ping, after everything it sent before.
    calls.count("org.freedesktop.DBus.Peer", "Ping");
    OwnedVariant reply(g_dbus_connection_call_sync(connection.get(), bus.c_str(), "/", "org.freedesktop.DBus.Peer", "Ping", nullptr,
        nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, settleTimeoutMilliseconds, nullptr, nullptr));
    if (!reply || g_dbus_connection_is_closed(connection.get()))
        return std::nullopt;
    std::lock_guard guard(lock_);
    // The connection was replaced meanwhile: what was noted on it says nothing any more.
    if (connection_.get() != connection.get())
        return std::nullopt;
    std::lock_guard recording(record_->lock);
    return record_->position;
}

std::optional<std::uint64_t> AtspiChangeJournal::position() const
{
    {
        std::lock_guard guard(lock_);
        if (!connection_ || !registered_)
            return std::nullopt;
    }
    std::lock_guard recording(record_->lock);
    return record_->position;
}

void AtspiChangeJournal::waitForChangeAfter(const std::string& bus, std::uint64_t position, std::chrono::milliseconds bound) const
{
    Record& record = *record_;
    std::unique_lock guard(record.lock);
    record.noted.wait_for(guard, bound, [&] {
        const auto last = record.lastEventByBus.find(bus);
        return record.forgottenThrough > position || (last != record.lastEventByBus.end() && last->second > position);
    });
}

std::optional<AtspiChangeJournal::Paths> AtspiChangeJournal::changedSince(const std::string& bus, std::uint64_t position) const
{
    return changedSince(*record_, bus, position);
}

void AtspiChangeJournal::note(Record& record, const std::string& bus, const std::string& path)
{
    {
        std::lock_guard guard(record.lock);
        const auto position = ++record.position;
        record.lastEventByBus[bus] = position;
        const bool added = record.changedByBus[bus].insert_or_assign(path, position).second;
        if (added && ++record.recordedObjects > maximumRecordedObjects) {
            record.changedByBus.clear();
            record.lastEventByBus.clear();
            record.recordedObjects = 0;
            record.forgottenThrough = position;
        }
    }
    record.noted.notify_all();
}

void AtspiChangeJournal::noteCaretMove(Record& record, const std::string& bus)
{
    {
        std::lock_guard guard(record.lock);
        record.lastEventByBus[bus] = ++record.position;
    }
    record.noted.notify_all();
}

void AtspiChangeJournal::forget(Record& record)
{
    {
        std::lock_guard guard(record.lock);
        record.changedByBus.clear();
        record.lastEventByBus.clear();
        record.recordedObjects = 0;
        record.forgottenThrough = ++record.position;
    }
    record.noted.notify_all();
}

std::optional<AtspiChangeJournal::Paths> AtspiChangeJournal::changedSince(const Record& record, const std::string& bus, std::uint64_t position)
{
    std::lock_guard guard(record.lock);
    if (position < record.forgottenThrough)
        return std::nullopt;
    Paths changed;
    const auto found = record.changedByBus.find(bus);
    if (found == record.changedByBus.end())
        return changed;
    for (const auto& [path, last] : found->second) {
        if (last > position)
            changed.insert(path);
    }
    return changed;
}

} // namespace orvane
