#pragma once
// LaunchTargetResolution works out what a launch would really run, so that the blocklist can
// judge that instead of the words of the request: a link named "Notes" that leads to a password
// manager, or a desktop entry whose Exec line starts one, is the password manager. The
// application path is followed through its symbolic links; a desktop entry's program is found
// on the search path (past an `env` prefix) and followed too; a plain program must be an
// executable file. Pure functions over the file lookups the caller passes; safe on any thread.

#include "platform/application_lifecycle.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orvane::LaunchTargetResolution {

// The questions the resolution asks of the file system.
struct FileLookups {
    // The path made absolute with every symbolic link followed; absent when nothing is there.
    std::function<std::optional<std::string>(const std::string& path)> canonicalPath;
    // Whether the path names a regular file this process may execute.
    std::function<bool(const std::string& path)> isExecutableProgram;
    // Where the search path finds a program of this name.
    std::function<std::optional<std::string>(const std::string& name)> programOnSearchPath;
};

struct LaunchTarget {
    // The application path with its links followed (the path itself when it cannot be followed).
    std::string canonicalPath;
    // The paths that name the program the launch runs, for the blocklist: a plain program's
    // canonical path; a desktop entry's program as written, where the search path finds it and
    // that location with its links followed.
    std::vector<std::string> programPaths;
    // Why the launch cannot run anything, in a sentence; absent when it has a program to run.
    std::optional<std::string> failure;
    bool operator==(const LaunchTarget&) const = default;
};

// The program word of a command line: its first word, or, when that is `env`, the first word
// after env's options and VARIABLE=value assignments. Absent when there is none.
std::optional<std::string> commandProgram(const std::vector<std::string>& command);

// What launching `file` runs. A desktop entry that declares no command is left to the
// platform's launcher (it has no program to check).
LaunchTarget resolve(const ApplicationFile& file, const FileLookups& files);

} // namespace orvane::LaunchTargetResolution
