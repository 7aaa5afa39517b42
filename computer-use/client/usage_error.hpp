#pragma once
// A usage error of the computer-use client: an unknown verb or option, a missing or malformed
// value. The one-shot program prints it and exits with status 2; the shell prints it and reads
// the next line.

#include <string>

namespace orvane::client {

struct UsageError {
    std::string message;
};

} // namespace orvane::client
