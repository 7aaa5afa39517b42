#pragma once
// A direct D-Bus connection to one application's AT-SPI server. Toolkits that use the ATK
// bridge (GTK 3, Chromium) announce a Unix socket of their own through
// org.a11y.atspi.Application.GetApplicationBusAddress; calls sent there skip the accessibility
// bus daemon, which otherwise receives, checks and forwards every call and every reply.
//
// The address comes from the application, so it is used only when it names a Unix socket (never
// a transport that starts a program or reaches the network), and the connection is kept only
// when the process at the other end is the application that announced it.

#include "dbus_socket.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace orvane {

namespace AtspiDirectConnection {

// Whether an announced address may be connected to: a single "unix:" address with a path or an
// abstract name (and optionally the server's guid), nothing else.
bool isAcceptableAddress(std::string_view address);

// Connects to `address` within DBusSocket::connectTimeoutMilliseconds; null when the address is
// not acceptable, the connection fails, or its peer is not process `expectedPid`.
std::unique_ptr<DBusSocket> open(const std::string& address, std::int32_t expectedPid);

} // namespace AtspiDirectConnection

} // namespace orvane
