#pragma once
// Assembles request lines from whatever chunks a socket read returns. A pure parser over
// a buffer: the caller feeds bytes and is told whether a line is complete, more input is
// needed, or the line grew past its limit.
//
// A line holds at most `maxLineBytes` bytes before its line feed; the byte that would
// exceed the limit is an overflow, whether or not a line feed follows it. A line taken has
// room for requestLineReadAheadBytes after it, so that the decoder need not copy it.

#include <cstddef>
#include <string>
#include <string_view>

namespace orvane {

class RequestLineBuffer {
public:
    enum class Status { line, needMore, overflow };
    struct Step {
        Status status;
        std::size_t consumed; // bytes of the input taken, including the line feed
    };

    explicit RequestLineBuffer(std::size_t maxLineBytes) : maxLineBytes_(maxLineBytes) {}

    // Takes bytes of `input` up to and including the first line feed.
    Step feed(std::string_view input);
    // The completed line (after Status::line), or the unterminated rest at end of input.
    std::string takeLine();
    bool hasPendingBytes() const { return !pending_.empty(); }
    // The memory the unfinished line holds.
    std::size_t heldBytes() const { return pending_.capacity(); }

private:
    // Makes the buffer hold `lineBytes` more and the decoder's read-ahead after them.
    void makeRoom(std::size_t lineBytes);

    std::size_t maxLineBytes_;
    std::string pending_;
};

} // namespace orvane
