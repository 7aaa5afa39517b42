#pragma once
// What /proc tells of a process the tests watch (an application under observation, the
// provider): whether it still runs, the CPU time it has spent, its memory and its descriptors.

#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace orvane::testing {

// The fields of /proc/PID/stat from the third (the state) on, absent once the process is gone
// or a zombie left by its end.
inline std::optional<std::istringstream> runningProcessFields(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (pid <= 0 || !std::getline(stat, line))
        return std::nullopt;
    // The command name before may hold spaces and parentheses: the fields start after the last ')'.
    const auto afterName = line.rfind(") ");
    if (afterName == std::string::npos || afterName + 2 >= line.size() || line[afterName + 2] == 'Z' || line[afterName + 2] == 'X')
        return std::nullopt;
    return std::istringstream(line.substr(afterName + 2));
}

inline bool isRunning(pid_t pid)
{
    return runningProcessFields(pid).has_value();
}

// User and system CPU time so far, in milliseconds; absent once the process is gone.
inline std::optional<double> cpuMilliseconds(pid_t pid)
{
    auto fields = runningProcessFields(pid);
    if (!fields)
        return std::nullopt;
    std::string field;
    long long ticks = 0;
    // The state is field 3, user time 14, system time 15.
    for (int number = 3; number <= 15 && *fields >> field; ++number) {
        if (number == 14 || number == 15)
            ticks += std::stoll(field);
    }
    return static_cast<double>(ticks) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The resident set size in KiB; absent once the process is gone.
inline std::optional<long> residentKibibytes(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmRSS:"))
            return std::stol(line.substr(6));
    }
    return std::nullopt;
}

// How many descriptors the process has open; absent when /proc does not show them.
inline std::optional<long> openDescriptorCount(pid_t pid)
{
    std::error_code error;
    long count = 0;
    for (std::filesystem::directory_iterator entry("/proc/" + std::to_string(pid) + "/fd", error), end; !error && entry != end;
         entry.increment(error))
        ++count;
    if (error)
        return std::nullopt;
    return count;
}

} // namespace orvane::testing
