#include "request_line_buffer.hpp"

#include <cstring>

namespace orvane {

RequestLineBuffer::Step RequestLineBuffer::feed(std::string_view input)
{
    const void* found = std::memchr(input.data(), '\n', input.size());
    const std::size_t lineBytes
        = found ? static_cast<std::size_t>(static_cast<const char*>(found) - input.data()) : input.size();
    const std::size_t room = maxLineBytes_ - pending_.size();
    if (lineBytes > room) {
        pending_.append(input.data(), room);
        return {Status::overflow, room + 1};
    }
    pending_.append(input.data(), lineBytes);
    if (!found)
        return {Status::needMore, lineBytes};
    return {Status::line, lineBytes + 1};
}

std::string RequestLineBuffer::takeLine()
{
    std::string line;
    line.swap(pending_);
    return line;
}

} // namespace orvane
