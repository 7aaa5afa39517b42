#include "core/protocol/request_line_buffer.hpp"

#include "core/protocol/request.hpp"

#include <algorithm>
#include <cstring>

namespace orvane {

RequestLineBuffer::Step RequestLineBuffer::feed(std::string_view input)
{
    const void* found = std::memchr(input.data(), '\n', input.size());
    const std::size_t lineBytes = found ? static_cast<std::size_t>(static_cast<const char*>(found) - input.data()) : input.size();
    const std::size_t room = maxLineBytes_ - pending_.size();
    if (lineBytes > room) {
        pending_.append(input.data(), room);
        return {Status::overflow, room + 1};
    }
    makeRoom(lineBytes);
    pending_.append(input.data(), lineBytes);
    if (!found)
        return {Status::needMore, lineBytes};
    return {Status::line, lineBytes + 1};
}

void RequestLineBuffer::makeRoom(std::size_t lineBytes)
{
    // The decoder parses a line where it lies when the line has room for its read-ahead after it.
    // The buffer grows geometrically, to no more than the limit and that room: a string's own
    // growth would double past the limit.
    const std::size_t needed = pending_.size() + lineBytes + requestLineReadAheadBytes;
    if (pending_.capacity() >= needed)
        return;
    std::string grown;
    grown.reserve(std::min(std::max(2 * pending_.capacity(), needed), maxLineBytes_ + requestLineReadAheadBytes));
    grown.append(pending_);
    pending_.swap(grown);
}

std::string RequestLineBuffer::takeLine()
{
    std::string line;
    line.swap(pending_);
    return line;
}

} // namespace orvane
