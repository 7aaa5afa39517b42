#include "linux/permissions/linux_permissions.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cstdlib>
#include <gio/gio.h>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <xcb/xcb.h>

namespace orvane {

namespace {

using Connection = OwnedObject<GDBusConnection>;

// The session bus address without ever auto-launching a bus: the environment's, else the
// per-user socket in XDG_RUNTIME_DIR when there is one.
std::optional<std::string> sessionBusAddress()
{
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address)
        return std::string(address);
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        const std::string path = std::string(runtime) + "/bus";
        struct stat status {};
        if (stat(path.c_str(), &status) == 0 && S_ISSOCK(status.st_mode))
            return "unix:path=" + path;
    }
    return std::nullopt;
}

Connection connect(const std::string& address)
{
    GError* error = nullptr;
    auto flags
        = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(address.c_str(), flags, nullptr, nullptr, &error);
    if (error)
        g_error_free(error);
    return Connection(connection);
}

OwnedVariant call(GDBusConnection* connection, const char* destination, const char* path, const char* interface, const char* method,
    GVariant* parameters, const GVariantType* replyType)
{
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(connection, destination, path, interface, method, parameters, replyType,
        G_DBUS_CALL_FLAGS_NONE, LinuxPermissions::dbusCallTimeoutMilliseconds, nullptr, &error);
    if (error)
        g_error_free(error);
    return OwnedVariant(reply);
}

// The accessibility bus address: asked of the session bus, else the root window's AT_SPI_BUS.
std::optional<std::string> accessibilityBusAddress()
{
    if (auto sessionAddress = sessionBusAddress()) {
        if (auto session = connect(*sessionAddress)) {
            auto reply = call(session.get(), "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr, G_VARIANT_TYPE("(s)"));
            if (reply) {
                const gchar* address = nullptr;
                g_variant_get(reply.get(), "(&s)", &address);
                if (address && *address)
                    return std::string(address);
            }
        }
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return std::nullopt;
    std::optional<std::string> address;
    Atom property = XInternAtom(display, "AT_SPI_BUS", True);
    if (property != None) {
        Atom type;
        int format;
        unsigned long count, remaining;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, DefaultRootWindow(display), property, 0, 4096, False, XA_STRING, &type, &format, &count, &remaining,
                &data)
                == Success
            && data) {
            if (format == 8 && count > 0)
                address = std::string(reinterpret_cast<char*>(data), count);
            XFree(data);
        }
    }
    XCloseDisplay(display);
    return address;
}

struct XcbDisconnect {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};

// The root window of the connection's default screen.
std::optional<xcb_window_t> rootWindow(xcb_connection_t* connection, int screenNumber)
{
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int index = 0; screens.rem > 0; ++index, xcb_screen_next(&screens)) {
        if (index == screenNumber)
            return screens.data->root;
    }
    return std::nullopt;
}

// The registry is bus-activated; a ping reaches it or fails within the timeout.
bool registryAnswers(GDBusConnection* bus)
{
    return call(bus, "org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root", "org.freedesktop.DBus.Peer", "Ping", nullptr, nullptr)
        != nullptr;
}

} // namespace

bool LinuxPermissions::accessibilityTrusted()
{
    // A kept connection answers the ping without the two bus handshakes of connecting; when it
    // fails the bus is looked up and connected afresh, so a stale connection never says "no".
    Connection kept;
    {
        std::lock_guard guard(lock_);
        if (accessibilityBus_ && !g_dbus_connection_is_closed(accessibilityBus_.get()))
            kept.reset(G_DBUS_CONNECTION(g_object_ref(accessibilityBus_.get())));
    }
    if (kept && registryAnswers(kept.get()))
        return true;
    auto address = accessibilityBusAddress();
    if (!address)
        return false;
    auto bus = connect(*address);
    if (!bus || !registryAnswers(bus.get()))
        return false;
    std::lock_guard guard(lock_);
    accessibilityBus_ = std::move(bus);
    return true;
}

bool LinuxPermissions::screenCaptureTrusted()
{
    // Its own connection and a request whose error comes back in place of the reply: the check
    // needs no X error handler, which Xlib keeps process-wide for every thread's connections.
    int screenNumber = 0;
    std::unique_ptr<xcb_connection_t, XcbDisconnect> connection(xcb_connect(nullptr, &screenNumber));
    if (xcb_connection_has_error(connection.get()))
        return false;
    const auto root = rootWindow(connection.get(), screenNumber);
    if (!root)
        return false;
    xcb_generic_error_t* error = nullptr;
    xcb_get_image_reply_t* image
        = xcb_get_image_reply(connection.get(), xcb_get_image(connection.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, *root, 0, 0, 1, 1, ~0u), &error);
    const bool readable = image != nullptr;
    std::free(image);
    std::free(error);
    return readable;
}

void LinuxPermissions::openSettingsPage(const std::string& url)
{
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error) && error)
        g_error_free(error);
}

} // namespace orvane
