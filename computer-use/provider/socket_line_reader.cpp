#include "socket_line_reader.hpp"

#include "core/support/utf8.hpp"

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

namespace orvane {

SocketLineReader::SocketLineReader(int descriptor, std::size_t maxLineBytes, RequestByteBudget& budget,
    std::function<void(std::string_view)> writeDiagnostic)
    : descriptor_(descriptor), maxLineBytes_(maxLineBytes), budget_(budget), writeDiagnostic_(std::move(writeDiagnostic)),
      lineBuffer_(maxLineBytes), chunk_(readChunkBytes)
{
}

SocketLineReader::~SocketLineReader()
{
    budget_.giveBack(takenBytes_);
}

std::optional<std::string> SocketLineReader::readLine()
{
    // The last line returned has been handled.
    budget_.giveBack(takenBytes_);
    takenBytes_ = 0;
    for (;;) {
        if (chunkBegin_ < chunkEnd_) {
            auto step = lineBuffer_.feed(std::string_view(chunk_.data() + chunkBegin_, chunkEnd_ - chunkBegin_));
            chunkBegin_ += step.consumed;
            if (step.status == RequestLineBuffer::Status::overflow || !coverHeldBytes())
                return overLimit();
            if (step.status == RequestLineBuffer::Status::line)
                return validated(lineBuffer_.takeLine());
        }
        const ssize_t count = read(descriptor_, chunk_.data(), chunk_.size());
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return std::nullopt;
        if (count == 0) {
            if (!lineBuffer_.hasPendingBytes())
                return std::nullopt;
            return validated(lineBuffer_.takeLine());
        }
        chunkBegin_ = 0;
        chunkEnd_ = static_cast<std::size_t>(count);
    }
}

bool SocketLineReader::coverHeldBytes()
{
    // Lines that fit one read cost no more than the read buffer every connection has anyway:
    // ordinary requests never wait on the budget, so a full budget cannot lock the owner out.
    const std::size_t held = lineBuffer_.heldBytes() > readChunkBytes ? lineBuffer_.heldBytes() : 0;
    if (held <= takenBytes_)
        return true;
    if (!budget_.tryTake(held - takenBytes_))
        return false;
    takenBytes_ = held;
    return true;
}

std::optional<std::string> SocketLineReader::overLimit()
{
    writeDiagnostic_("computer-use socket request line exceeded " + std::to_string(maxLineBytes_) + " bytes\n");
    return std::nullopt;
}

std::optional<std::string> SocketLineReader::validated(std::string line) const
{
    if (!Utf8::isValid(line))
        return std::nullopt;
    return line;
}

bool writeAll(int descriptor, std::string_view bytes)
{
    while (!bytes.empty()) {
        // MSG_NOSIGNAL: a peer that went away is an error here, never a SIGPIPE.
        const ssize_t written = send(descriptor, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

} // namespace orvane
