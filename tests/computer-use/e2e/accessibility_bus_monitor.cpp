#include "accessibility_bus_monitor.hpp"

#include "linux/atspi/atspi_accessibility.hpp"
#include "linux/runtime/glib_hand_off.hpp"

namespace orvane::testing {

namespace {

std::string text(const gchar* value)
{
    return value ? value : "";
}

} // namespace

AccessibilityBusMonitor::AccessibilityBusMonitor() : connection_(AtspiAccessibility::openAccessibilityBus())
{
    if (!connection_)
        return;
    // The filter holds its own reference to the record: GDBus may still be running it when the
    // monitor removes it, and frees the reference only when it is done.
    auto* filterRecord = new std::shared_ptr<Record>(record_);
    GLibHandOff::send(filterRecord);
    const auto filter = [](GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer data) -> GDBusMessage* {
        if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL)
            return message;
        GLibHandOff::receive(data);
        {
            auto& record = **static_cast<std::shared_ptr<Record>*>(data);
            std::lock_guard guard(record.lock);
            record.calls.push_back({text(g_dbus_message_get_destination(message)), text(g_dbus_message_get_path(message)),
                text(g_dbus_message_get_interface(message)), text(g_dbus_message_get_member(message))});
        }
        GLibHandOff::send(data);
        // A call the monitor sees is for someone else: GDBus must not answer it.
        g_object_unref(message);
        return nullptr;
    };
    const auto filterId = g_dbus_connection_add_filter(connection_.get(), filter, filterRecord, [](gpointer data) {
        GLibHandOff::receive(data);
        delete static_cast<std::shared_ptr<Record>*>(data);
    });
    const char* rules[] = {"type='method_call'", nullptr};
    OwnedVariant reply(g_dbus_connection_call_sync(connection_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
        "org.freedesktop.DBus.Monitoring", "BecomeMonitor", g_variant_new("(^asu)", rules, 0u), nullptr, G_DBUS_CALL_FLAGS_NONE,
        becomeMonitorTimeoutMilliseconds, nullptr, nullptr));
    if (!reply) {
        g_dbus_connection_remove_filter(connection_.get(), filterId);
        return;
    }
    filterId_ = filterId;
}

AccessibilityBusMonitor::~AccessibilityBusMonitor()
{
    if (!connection_)
        return;
    if (filterId_)
        g_dbus_connection_remove_filter(connection_.get(), filterId_);
    g_dbus_connection_close_sync(connection_.get(), nullptr, nullptr);
}

std::vector<AccessibilityBusMonitor::Call> AccessibilityBusMonitor::calls() const
{
    std::lock_guard guard(record_->lock);
    return record_->calls;
}

} // namespace orvane::testing
