#pragma once
// Starts a child program with no signal blocked, whatever this program's threads block (a
// child inherits the mask of the thread that spawns it, and a provider or helper that cannot
// see SIGTERM would not end when asked).

#include <spawn.h>
#include <sys/types.h>

namespace orvane::client {

// posix_spawn with an empty signal mask; its result (0 on success, else an errno value).
int spawnWithNoSignalBlocked(pid_t& pid, const char* path, const posix_spawn_file_actions_t* actions, char* const argv[]);

} // namespace orvane::client
