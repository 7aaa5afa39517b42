#pragma once
// Decisions about what may stand at the agent socket path. The listener never removes or
// replaces anything there.

#include <optional>
#include <sys/types.h>

namespace orvane::UnixSocketPathSafety {

bool isSocketMode(mode_t mode);
// True only when bind failed with EADDRINUSE and the existing file is known not to be a socket.
bool shouldRejectExistingPathAfterBindFailure(int bindErrno, std::optional<mode_t> existingMode);

} // namespace orvane::UnixSocketPathSafety
