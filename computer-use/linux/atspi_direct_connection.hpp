#pragma once
// A direct D-Bus connection to one application's AT-SPI server. Toolkits that use the ATK
// bridge (GTK 3, Chromium) announce a Unix socket of their own through
// org.a11y.atspi.Application.GetApplicationBusAddress; calls sent there skip the accessibility
// bus daemon, which otherwise receives, checks and forwards every call and every reply.
//
// The address comes from the application, so it is used only when it names a Unix socket (never
// a transport that starts a program or reaches the network), and the connection is kept only
// when the process at the other end is the application that announced it.
//
// May be called from any thread. The connection is made on a main context of its own, where GDBus
// also delivers the connection's own callbacks (its closing among them); the connection keeps
// that context and dispatches what closing left there, or the connection would never be freed.

#include "glib_handles.hpp"

#include <gio/gio.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace orvane {

namespace AtspiDirectConnection {

// Connecting and authenticating give up after this long.
inline constexpr int connectTimeoutMilliseconds = 500;
// Once closed, the connection is waited for (its worker thread lets go of it) this long at most,
// looking again every releasePollMilliseconds.
inline constexpr int releaseTimeoutMilliseconds = 200;
inline constexpr unsigned releasePollMilliseconds = 2;

// Whether an announced address may be connected to: a single "unix:" address with a path or an
// abstract name (and optionally the server's guid), nothing else.
bool isAcceptableAddress(std::string_view address);

class Connection {
public:
    Connection(OwnedObject<GDBusConnection> connection, OwnedMainContext context);
    // Closes the connection and dispatches what closing scheduled on its context until the
    // connection is freed (within releaseTimeoutMilliseconds).
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    GDBusConnection* get() const { return connection_.get(); }

private:
    OwnedObject<GDBusConnection> connection_;
    OwnedMainContext context_;
};

// Connects to `address` within connectTimeoutMilliseconds; null when the address is not
// acceptable, the connection fails, or its peer is not process `expectedPid`.
std::unique_ptr<Connection> open(const std::string& address, std::int32_t expectedPid);

} // namespace AtspiDirectConnection

} // namespace orvane
