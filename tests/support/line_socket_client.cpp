#include "line_socket_client.hpp"

#include "descriptor_io.hpp"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace orvane::testing {

LineSocketClient::LineSocketClient(const std::string& path)
{
    descriptor_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (connect(descriptor_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        connectError_ = errno;
        ::close(descriptor_);
        descriptor_ = -1;
    }
}

LineSocketClient::~LineSocketClient()
{
    close();
}

bool LineSocketClient::send(const std::string& bytes)
{
    return writeAllBytes(descriptor_, bytes);
}

std::optional<std::string> LineSocketClient::readLine(std::chrono::milliseconds bound)
{
    return readLineWithin(descriptor_, buffer_, endOfInput_, bound);
}

bool LineSocketClient::closedByPeer(std::chrono::milliseconds bound)
{
    return !readLine(bound) && endOfInput_ && buffer_.empty();
}

void LineSocketClient::shutdownWriting()
{
    shutdown(descriptor_, SHUT_WR);
}

void LineSocketClient::close()
{
    if (descriptor_ >= 0)
        ::close(descriptor_);
    descriptor_ = -1;
}

} // namespace orvane::testing
