#include "linux/atspi/atspi_focus_tracker.hpp"

#include "linux/atspi/atspi_registry.hpp"
#include "linux/runtime/glib_hand_off.hpp"
#include "linux/runtime/glib_handles.hpp"

#include <gio/gio.h>

#include <algorithm>

namespace orvane {

namespace {

// Applications keep at most this many focus records; the oldest goes first.
constexpr std::size_t maximumApplications = 256;

struct Subscription {
    const char* interface;
    const char* member;
    const char* firstArgument;
};
constexpr Subscription subscriptions[] = {
    {"org.a11y.atspi.Event.Object", "StateChanged", "focused"},
    {"org.a11y.atspi.Event.Focus", "Focus", nullptr},
};

// GDBus frees a subscription's data only after its last callback, in an order its own locks keep:
// the callback marks its last use and the release its first, so ThreadSanitizer sees that order.
void releaseRecord(gpointer data)
{
    GLibHandOff::receive(data);
    delete static_cast<std::shared_ptr<AtspiFocusTracker::Record>*>(data);
}

// Both events carry (kind, detail1, detail2, any data, ...): for a state change detail1 is 1
// when the state was gained; "focus:" always means gained.
void onEvent(GDBusConnection*, const gchar* sender, const gchar* path, const gchar*, const gchar* member, GVariant* parameters, gpointer data)
{
    if (!sender || !path || !g_variant_is_of_type(parameters, G_VARIANT_TYPE_TUPLE) || g_variant_n_children(parameters) < 2)
        return;
    bool gained = true;
    if (std::string_view(member) == "StateChanged") {
        OwnedVariant detail(g_variant_get_child_value(parameters, 1));
        if (!g_variant_is_of_type(detail.get(), G_VARIANT_TYPE_INT32))
            return;
        gained = g_variant_get_int32(detail.get()) != 0;
    }
    GLibHandOff::receive(data);
    AtspiFocusTracker::note(**static_cast<std::shared_ptr<AtspiFocusTracker::Record>*>(data), sender, path, gained);
    GLibHandOff::send(data);
}

} // namespace

AtspiFocusTracker::~AtspiFocusTracker()
{
    stop();
}

void AtspiFocusTracker::start(GDBusConnection* connection)
{
    if (connection == connection_.get())
        return;
    stop();
    connection_.reset(G_DBUS_CONNECTION(g_object_ref(connection)));
    // Callbacks go to the calling thread's default context: the global one (the provider's main
    // loop) on a request thread, which pushes none of its own.
    for (const auto& subscription : subscriptions) {
        auto* shared = new std::shared_ptr<Record>(record_);
        GLibHandOff::send(shared);
        subscriptions_.push_back(g_dbus_connection_signal_subscribe(connection, nullptr, subscription.interface, subscription.member,
            nullptr, subscription.firstArgument, G_DBUS_SIGNAL_FLAGS_NONE, onEvent, shared, releaseRecord));
    }
    for (const char* event : {"object:state-changed:focused", "focus:"})
        (void)AtspiRegistry::registerEvent(connection, event, registerTimeoutMilliseconds);
}

void AtspiFocusTracker::stop()
{
    if (!connection_)
        return;
    for (unsigned subscription : subscriptions_)
        g_dbus_connection_signal_unsubscribe(connection_.get(), subscription);
    subscriptions_.clear();
    connection_.reset();
}

void AtspiFocusTracker::note(Record& record, const std::string& busName, const std::string& path, bool gained)
{
    std::lock_guard guard(record.lock);
    ++record.events;
    auto& entries = record.focusedByBus;
    auto entry = std::find_if(entries.begin(), entries.end(), [&](const auto& item) { return item.first == busName; });
    if (!gained) {
        if (entry != entries.end() && entry->second == path)
            entries.erase(entry);
        if (record.last && *record.last == std::pair(busName, path))
            record.last.reset();
        return;
    }
    if (entry != entries.end())
        entries.erase(entry);
    if (entries.size() >= maximumApplications)
        entries.erase(entries.begin());
    entries.emplace_back(busName, path);
    record.last = std::pair(busName, path);
}

std::optional<std::string> AtspiFocusTracker::focusedPath(const std::string& busName) const
{
    std::lock_guard guard(record_->lock);
    for (const auto& [bus, path] : record_->focusedByBus) {
        if (bus == busName)
            return path;
    }
    return std::nullopt;
}

std::optional<std::pair<std::string, std::string>> AtspiFocusTracker::lastFocused() const
{
    std::lock_guard guard(record_->lock);
    return record_->last;
}

std::uint64_t AtspiFocusTracker::eventCount() const
{
    std::lock_guard guard(record_->lock);
    return record_->events;
}

} // namespace orvane
