#include "atspi_direct_connection.hpp"

#include <chrono>
#include <vector>

namespace orvane {

namespace AtspiDirectConnection {

namespace {

std::vector<std::string_view> split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const auto end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            return parts;
        start = end + 1;
    }
}

// The process at the other end of a connection's socket, as the kernel reports it.
std::int32_t peerPid(GDBusConnection* connection)
{
    GIOStream* stream = g_dbus_connection_get_stream(connection);
    if (!G_IS_SOCKET_CONNECTION(stream))
        return -1;
    OwnedObject<GCredentials> credentials(g_socket_get_credentials(g_socket_connection_get_socket(G_SOCKET_CONNECTION(stream)), nullptr));
    return credentials ? g_credentials_get_unix_pid(credentials.get(), nullptr) : -1;
}

struct Connecting {
    bool finished = false;
    GDBusConnection* connection = nullptr;
};

} // namespace

Connection::Connection(OwnedObject<GDBusConnection> connection, OwnedMainContext context)
    : connection_(std::move(connection))
    , context_(std::move(context))
{
}

Connection::~Connection()
{
    // Closing finishes on GDBus's worker thread, which may still hold the connection for a moment
    // after close_sync returns and may then schedule the "closed" emission here. Dispatch until
    // the connection is gone, waking at least every few milliseconds, within a bound.
    GWeakRef alive;
    g_weak_ref_init(&alive, connection_.get());
    g_main_context_push_thread_default(context_.get());
    g_dbus_connection_close_sync(connection_.get(), nullptr, nullptr);
    connection_.reset();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(releaseTimeoutMilliseconds);
    for (;;) {
        while (g_main_context_iteration(context_.get(), FALSE)) {
        }
        if (OwnedObject<GObject> still(static_cast<GObject*>(g_weak_ref_get(&alive))); !still)
            break;
        if (std::chrono::steady_clock::now() >= deadline)
            break;
        GSource* wake = g_timeout_source_new(releasePollMilliseconds);
        g_source_set_callback(wake, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr, nullptr);
        g_source_attach(wake, context_.get());
        g_main_context_iteration(context_.get(), TRUE);
        g_source_destroy(wake);
        g_source_unref(wake);
    }
    g_main_context_pop_thread_default(context_.get());
    g_weak_ref_clear(&alive);
}

bool isAcceptableAddress(std::string_view address)
{
    constexpr std::string_view transport = "unix:";
    if (!address.starts_with(transport))
        return false;
    int places = 0;
    for (const auto pair : split(address.substr(transport.size()), ',')) {
        const auto equals = pair.find('=');
        if (equals == std::string_view::npos || equals == 0 || equals + 1 == pair.size())
            return false;
        const auto key = pair.substr(0, equals);
        const auto value = pair.substr(equals + 1);
        // A second address would be tried when the first fails: none is accepted.
        if (value.find(';') != std::string_view::npos)
            return false;
        if (key == "path" || key == "abstract")
            ++places;
        else if (key != "guid")
            return false;
    }
    return places == 1;
}

std::unique_ptr<Connection> open(const std::string& address, std::int32_t expectedPid)
{
    if (!isAcceptableAddress(address) || expectedPid <= 0)
        return nullptr;
    OwnedMainContext context(g_main_context_new());
    g_main_context_push_thread_default(context.get());
    OwnedObject<GCancellable> cancellable(g_cancellable_new());
    Connecting connecting;
    g_dbus_connection_new_for_address(address.c_str(), G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT, nullptr, cancellable.get(),
        [](GObject*, GAsyncResult* result, gpointer data) {
            auto* state = static_cast<Connecting*>(data);
            state->connection = g_dbus_connection_new_for_address_finish(result, nullptr);
            state->finished = true;
        },
        &connecting);
    GSource* wake = g_timeout_source_new(static_cast<guint>(connectTimeoutMilliseconds));
    g_source_set_callback(wake, [](gpointer data) -> gboolean {
        g_cancellable_cancel(static_cast<GCancellable*>(data));
        return G_SOURCE_REMOVE;
    }, cancellable.get(), nullptr);
    g_source_attach(wake, context.get());
    // A cancelled attempt still finishes (with an error), so this loop ends within the bound.
    while (!connecting.finished)
        g_main_context_iteration(context.get(), TRUE);
    g_source_destroy(wake);
    g_source_unref(wake);
    g_main_context_pop_thread_default(context.get());
    if (!connecting.connection)
        return nullptr;
    auto connection = std::make_unique<Connection>(OwnedObject<GDBusConnection>(connecting.connection), std::move(context));
    if (peerPid(connection->get()) != expectedPid)
        return nullptr;
    return connection;
}

} // namespace AtspiDirectConnection

} // namespace orvane
