#include "linux/atspi/atspi_registry.hpp"

#include "linux/atspi/atspi_names.hpp"
#include "linux/runtime/glib_handles.hpp"

#include <gio/gio.h>

namespace orvane::AtspiRegistry {

namespace {

constexpr const char* registryBus = "org.a11y.atspi.Registry";
constexpr const char* registryInterface = "org.a11y.atspi.Registry";

} // namespace

bool registerEvent(GDBusConnection* connection, const char* event, int timeoutMilliseconds)
{
    // Current registries take the event, the properties to send along and an application
    // ("" for all); older ones the event alone.
    OwnedVariant reply(g_dbus_connection_call_sync(connection, registryBus, AtspiNames::registryPath, registryInterface, "RegisterEvent",
        g_variant_new("(s@ass)", event, g_variant_new_strv(nullptr, 0), ""), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, timeoutMilliseconds,
        nullptr, nullptr));
    if (!reply) {
        reply.reset(g_dbus_connection_call_sync(connection, registryBus, AtspiNames::registryPath, registryInterface, "RegisterEvent",
            g_variant_new("(s)", event), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, timeoutMilliseconds, nullptr, nullptr));
    }
    return reply != nullptr;
}

} // namespace orvane::AtspiRegistry
