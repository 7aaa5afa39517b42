#include "linux/atspi_accessibility.hpp"

#include <algorithm>
#include <set>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gio/gio.h>

#include "linux/x_display_connection.hpp"

namespace orvane::simhelper {

namespace {

constexpr const char* accessibleInterface = "org.a11y.atspi.Accessible";
constexpr const char* registryName = "org.a11y.atspi.Registry";
constexpr const char* rootPath = "/org/a11y/atspi/accessible/root";

// One bounded method call; the reply or nothing.
GVariant* call(GDBusConnection* connection, const std::string& busName, const std::string& path, const char* interface, const char* method,
    GVariant* parameters, const char* replyType)
{
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(connection, busName.c_str(), path.c_str(), interface, method, parameters,
        G_VARIANT_TYPE(replyType), G_DBUS_CALL_FLAGS_NONE, AtspiBus::callTimeoutMs, nullptr, &error);
    if (error)
        g_error_free(error);
    return reply;
}

std::optional<std::string> stringReply(GVariant* reply)
{
    if (!reply)
        return std::nullopt;
    const gchar* text = nullptr;
    g_variant_get(reply, "(&s)", &text);
    std::optional<std::string> result = text ? std::optional<std::string>(text) : std::nullopt;
    g_variant_unref(reply);
    return result;
}

// The (bus name, path) pairs of an a(so) reply.
std::vector<std::pair<std::string, std::string>> references(GVariant* reply)
{
    std::vector<std::pair<std::string, std::string>> result;
    if (!reply)
        return result;
    GVariantIter* iter = nullptr;
    g_variant_get(reply, "(a(so))", &iter);
    const gchar* name = nullptr;
    const gchar* path = nullptr;
    while (g_variant_iter_next(iter, "(&s&o)", &name, &path))
        result.emplace_back(name, path);
    g_variant_iter_free(iter);
    g_variant_unref(reply);
    return result;
}

std::optional<unsigned long> cardinalProperty(Display* display, Window window, const char* name)
{
    Atom atom = XInternAtom(display, name, True);
    if (atom == None)
        return std::nullopt;
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::optional<unsigned long> value;
    if (XGetWindowProperty(display, window, atom, 0, 1, False, AnyPropertyType, &type, &format, &count, &after, &data) == Success && data
        && count == 1 && format == 32)
        value = *reinterpret_cast<unsigned long*>(data);
    if (data)
        XFree(data);
    return value;
}

// Processes with windows on a display, and the one owning the active window.
struct DisplayProcesses {
    std::set<unsigned long> all;
    std::optional<unsigned long> active;
};

DisplayProcesses processesOn(const std::string& displayName)
{
    DisplayProcesses processes;
    auto connection = XDisplayConnection::open(displayName);
    if (!connection)
        return processes;
    Display* display = connection->get();
    Window root = connection->root();
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, root, &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count; ++i) {
            if (auto pid = cardinalProperty(display, children[i], "_NET_WM_PID"))
                processes.all.insert(*pid);
            // Window managers reparent clients into frames: look one level down as well.
            Window frameRoot = 0;
            Window frameParent = 0;
            Window* clients = nullptr;
            unsigned int clientCount = 0;
            if (XQueryTree(display, children[i], &frameRoot, &frameParent, &clients, &clientCount)) {
                for (unsigned int j = 0; j < clientCount; ++j)
                    if (auto pid = cardinalProperty(display, clients[j], "_NET_WM_PID"))
                        processes.all.insert(*pid);
                if (clients)
                    XFree(clients);
            }
        }
        if (children)
            XFree(children);
    }
    if (auto active = cardinalProperty(display, connection->root(), "_NET_ACTIVE_WINDOW"); active && *active)
        processes.active = cardinalProperty(display, static_cast<Window>(*active), "_NET_WM_PID");
    return processes;
}

std::optional<unsigned long> processOf(GDBusConnection* connection, const std::string& busName)
{
    GVariant* reply = call(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "GetConnectionUnixProcessID", g_variant_new("(s)", busName.c_str()), "(u)");
    if (!reply)
        return std::nullopt;
    guint32 pid = 0;
    g_variant_get(reply, "(u)", &pid);
    g_variant_unref(reply);
    return pid;
}

} // namespace

std::shared_ptr<AtspiBus> AtspiBus::connect(const std::string& address)
{
    GError* error = nullptr;
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (error)
        g_error_free(error);
    if (!connection)
        return nullptr;
    return std::shared_ptr<AtspiBus>(new AtspiBus(connection));
}

AtspiBus::~AtspiBus()
{
    g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    g_object_unref(connection_);
}

AtspiElement::AtspiElement(std::shared_ptr<AtspiBus> bus, std::string busName, std::string path)
    : bus_(std::move(bus)), busName_(std::move(busName)), path_(std::move(path))
{
}

std::optional<std::string> AtspiElement::role() const
{
    return stringReply(call(bus_->get(), busName_, path_, accessibleInterface, "GetRoleName", nullptr, "(s)"));
}

std::optional<std::string> AtspiElement::label() const
{
    GVariant* reply = call(bus_->get(), busName_, path_, "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", accessibleInterface, "Name"), "(v)");
    if (!reply)
        return std::nullopt;
    GVariant* inner = nullptr;
    g_variant_get(reply, "(v)", &inner);
    std::optional<std::string> name;
    if (inner && g_variant_is_of_type(inner, G_VARIANT_TYPE_STRING))
        name = g_variant_get_string(inner, nullptr);
    if (inner)
        g_variant_unref(inner);
    g_variant_unref(reply);
    return name;
}

bool AtspiElement::implements(const char* interface) const
{
    if (!interfaces_) {
        interfaces_.emplace();
        if (GVariant* reply = call(bus_->get(), busName_, path_, accessibleInterface, "GetInterfaces", nullptr, "(as)")) {
            GVariantIter* iter = nullptr;
            g_variant_get(reply, "(as)", &iter);
            const gchar* name = nullptr;
            while (g_variant_iter_next(iter, "&s", &name))
                interfaces_->emplace_back(name);
            g_variant_iter_free(iter);
            g_variant_unref(reply);
        }
    }
    return std::find(interfaces_->begin(), interfaces_->end(), interface) != interfaces_->end();
}

std::optional<std::string> AtspiElement::value() const
{
    if (!implements("org.a11y.atspi.Text"))
        return std::nullopt;
    return stringReply(call(bus_->get(), busName_, path_, "org.a11y.atspi.Text", "GetText", g_variant_new("(ii)", 0, -1), "(s)"));
}

std::optional<ElementFrame> AtspiElement::frame() const
{
    if (!implements("org.a11y.atspi.Component"))
        return std::nullopt;
    // Coordinate type 0: the screen.
    GVariant* reply = call(bus_->get(), busName_, path_, "org.a11y.atspi.Component", "GetExtents", g_variant_new("(u)", 0u), "((iiii))");
    if (!reply)
        return std::nullopt;
    gint32 x = 0, y = 0, width = 0, height = 0;
    g_variant_get(reply, "((iiii))", &x, &y, &width, &height);
    g_variant_unref(reply);
    return ElementFrame{static_cast<double>(x), static_cast<double>(y), static_cast<double>(width), static_cast<double>(height)};
}

std::vector<std::shared_ptr<AccessibilityElement>> AtspiElement::children() const
{
    std::vector<std::shared_ptr<AccessibilityElement>> result;
    for (auto& [name, path] : references(call(bus_->get(), busName_, path_, accessibleInterface, "GetChildren", nullptr, "(a(so))")))
        result.push_back(std::make_shared<AtspiElement>(bus_, std::move(name), std::move(path)));
    return result;
}

std::optional<std::string> LinuxAccessibilityTranslator::busAddressFor(const std::string& displayName)
{
    if (auto connection = XDisplayConnection::open(displayName)) {
        Display* display = connection->get();
        Atom property = XInternAtom(display, "AT_SPI_BUS", True);
        if (property != None) {
            Atom type = None;
            int format = 0;
            unsigned long count = 0;
            unsigned long after = 0;
            unsigned char* data = nullptr;
            std::optional<std::string> address;
            if (XGetWindowProperty(display, connection->root(), property, 0, 4096, False, XA_STRING, &type, &format, &count, &after, &data)
                    == Success
                && data && format == 8 && count > 0)
                address = std::string(reinterpret_cast<const char*>(data), count);
            if (data)
                XFree(data);
            if (address)
                return address;
        }
    }
    // Without a session bus address GLib would autolaunch a bus; the helper never starts one.
    if (!g_getenv("DBUS_SESSION_BUS_ADDRESS"))
        return std::nullopt;
    GError* error = nullptr;
    GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (error)
        g_error_free(error);
    if (!session)
        return std::nullopt;
    auto address = stringReply(call(session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr, "(s)"));
    g_object_unref(session);
    return address;
}

void LinuxAccessibilityTranslator::registerBridge(const std::shared_ptr<Device>& device, const std::string& token)
{
    Bridge bridge{device->udid(), nullptr};
    if (auto address = busAddressFor(bridge.displayName))
        bridge.bus = AtspiBus::connect(*address);
    std::lock_guard guard(lock_);
    bridges_[token] = std::move(bridge);
}

std::shared_ptr<AccessibilityElement> LinuxAccessibilityTranslator::frontmostApplication(const std::string& token)
{
    Bridge bridge;
    {
        std::lock_guard guard(lock_);
        auto it = bridges_.find(token);
        if (it == bridges_.end())
            return nullptr;
        if (!it->second.bus) {
            // The bus may have come up after the bridge was registered.
            if (auto address = busAddressFor(it->second.displayName))
                it->second.bus = AtspiBus::connect(*address);
        }
        bridge = it->second;
    }
    if (!bridge.bus)
        return nullptr;
    const DisplayProcesses processes = processesOn(bridge.displayName);
    std::shared_ptr<AccessibilityElement> fallback;
    for (auto& [name, path] :
        references(call(bridge.bus->get(), registryName, rootPath, accessibleInterface, "GetChildren", nullptr, "(a(so))"))) {
        auto pid = processOf(bridge.bus->get(), name);
        if (!pid || !processes.all.count(*pid))
            continue;
        auto application = std::make_shared<AtspiElement>(bridge.bus, name, path);
        if (processes.active == pid)
            return application;
        if (!fallback)
            fallback = application;
    }
    return fallback;
}

void LinuxAccessibilityTranslator::unregisterBridge(const std::string& token)
{
    std::lock_guard guard(lock_);
    bridges_.erase(token);
}

} // namespace orvane::simhelper
