#include "atspi_direct_connection.hpp"

namespace orvane {

namespace AtspiDirectConnection {

bool isAcceptableAddress(std::string_view address)
{
    return DBusSocket::parseAddress(address).has_value();
}

std::unique_ptr<DBusSocket> open(const std::string& address, std::int32_t expectedPid)
{
    if (expectedPid <= 0)
        return nullptr;
    std::string error;
    auto socket = DBusSocket::open(address, DBusSocket::Peer::application, error);
    if (!socket || socket->peerPid() != expectedPid)
        return nullptr;
    return socket;
}

} // namespace AtspiDirectConnection

} // namespace orvane
