#include "core/protocol/unix_socket_path_safety.hpp"

#include <cerrno>
#include <sys/stat.h>

namespace orvane::UnixSocketPathSafety {

bool isSocketMode(mode_t mode)
{
    return (mode & S_IFMT) == S_IFSOCK;
}

bool shouldRejectExistingPathAfterBindFailure(int bindErrno, std::optional<mode_t> existingMode)
{
    return bindErrno == EADDRINUSE && existingMode && !isSocketMode(*existingMode);
}

} // namespace orvane::UnixSocketPathSafety
