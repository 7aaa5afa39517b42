#pragma once
// A fresh secret for a session: bytes from the kernel's random source as lower-case hex.

#include <cstddef>
#include <string>

namespace orvane::client {

inline constexpr std::size_t sessionTokenBytes = 32;

// Empty when the kernel gives no random bytes.
std::string randomHexToken(std::size_t bytes = sessionTokenBytes);

} // namespace orvane::client
