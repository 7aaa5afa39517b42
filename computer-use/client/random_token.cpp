#include "random_token.hpp"

#include <cerrno>
#include <sys/random.h>
#include <vector>

namespace orvane::client {

std::string randomHexToken(std::size_t bytes)
{
    std::vector<unsigned char> random(bytes);
    std::size_t filled = 0;
    while (filled < bytes) {
        const ssize_t count = getrandom(random.data() + filled, bytes - filled, 0);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return {};
        filled += static_cast<std::size_t>(count);
    }
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (const unsigned char byte : random) {
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 15]);
    }
    return text;
}

} // namespace orvane::client
