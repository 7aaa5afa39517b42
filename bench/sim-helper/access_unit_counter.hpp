#pragma once
// Counting the frames of an Annex-B stream another program writes (ffmpeg's), as it arrives.

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace orvane::simhelper::bench {

// A slice (NAL type 1 or 5) whose first macroblock is 0 (its first payload bit is 1) starts a
// frame.
class AccessUnitCounter {
public:
    int feed(const std::string& bytes)
    {
        pending_ += bytes;
        int frames = 0;
        std::size_t at = 0;
        while ((at = pending_.find(std::string("\0\0\1", 3), at)) != std::string::npos && at + 4 < pending_.size()) {
            const int type = static_cast<unsigned char>(pending_[at + 3]) & 0x1f;
            if ((type == 1 || type == 5) && (static_cast<unsigned char>(pending_[at + 4]) & 0x80))
                ++frames;
            at += 3;
        }
        pending_.erase(0, pending_.size() > 8 ? pending_.size() - 8 : 0);
        return frames;
    }

private:
    std::string pending_;
};

// Reads whatever a process wrote, waiting at most one poll interval.
inline std::string readAvailable(int fd, std::chrono::milliseconds bound)
{
    pollfd entry{fd, POLLIN, 0};
    if (poll(&entry, 1, static_cast<int>(bound.count())) <= 0)
        return {};
    char chunk[1 << 16];
    const ssize_t count = read(fd, chunk, sizeof chunk);
    return count > 0 ? std::string(chunk, static_cast<std::size_t>(count)) : std::string();
}

} // namespace orvane::simhelper::bench
