#include "linux/x11/screen_saver_lock_query.hpp"

#include <cstdlib>
#include <gio/gio.h>
#include <memory>

namespace orvane::ScreenSaverLockQuery {

namespace {

struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct VariantUnref {
    void operator()(GVariant* value) const { g_variant_unref(value); }
};

} // namespace

bool isScreenLocked()
{
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!address || !*address)
        return false;
    GError* error = nullptr;
    const auto flags
        = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
    std::unique_ptr<GDBusConnection, ObjectUnref> connection(g_dbus_connection_new_for_address_sync(address, flags, nullptr, nullptr, &error));
    g_clear_error(&error);
    if (!connection)
        return false;
    const struct {
        const char* name;
        const char* path;
    } services[] = {{"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver"}, {"org.gnome.ScreenSaver", "/org/gnome/ScreenSaver"}};
    for (const auto& service : services) {
        std::unique_ptr<GVariant, VariantUnref> reply(g_dbus_connection_call_sync(connection.get(), service.name, service.path, service.name,
            "GetActive", nullptr, G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, callTimeoutMilliseconds, nullptr, &error));
        g_clear_error(&error);
        if (reply) {
            gboolean active = FALSE;
            g_variant_get(reply.get(), "(b)", &active);
            return active;
        }
    }
    return false;
}

} // namespace orvane::ScreenSaverLockQuery
