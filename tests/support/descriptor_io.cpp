#include "descriptor_io.hpp"

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace orvane::testing {

bool writeAllBytes(int descriptor, std::string_view bytes)
{
    bool isSocket = true;
    while (!bytes.empty()) {
        ssize_t count = isSocket ? send(descriptor, bytes.data(), bytes.size(), MSG_NOSIGNAL) : -1;
        if (isSocket && count < 0 && errno == ENOTSOCK)
            isSocket = false;
        if (!isSocket)
            count = write(descriptor, bytes.data(), bytes.size());
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
    return true;
}

std::optional<std::string> readLineWithin(int descriptor, std::string& buffer, bool& endOfInput, std::chrono::milliseconds bound)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
        if (auto end = buffer.find('\n'); end != std::string::npos) {
            std::string line = buffer.substr(0, end);
            buffer.erase(0, end + 1);
            return line;
        }
        if (endOfInput || descriptor < 0)
            return std::nullopt;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return std::nullopt;
        pollfd ready{descriptor, POLLIN, 0};
        if (poll(&ready, 1, static_cast<int>(left.count())) <= 0)
            continue;
        char chunk[65536];
        const ssize_t count = read(descriptor, chunk, sizeof chunk);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            endOfInput = true;
            continue;
        }
        buffer.append(chunk, static_cast<std::size_t>(count));
    }
}

} // namespace orvane::testing
