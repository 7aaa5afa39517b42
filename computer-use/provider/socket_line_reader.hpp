#pragma once
// Reads request lines from a connection descriptor through a fixed read buffer, so a long
// line costs a few large reads rather than one system call per byte. Bytes after a line
// feed stay buffered for the next line; the reader owns no descriptor.
//
// The memory of a line longer than one read, while it is read and until the next call after it
// was returned, is taken from the process's request byte budget; a line the budget has no room
// for ends the connection as a line over the limit does.

#include "core/protocol/request_byte_budget.hpp"
#include "core/protocol/request_line_buffer.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

class SocketLineReader {
public:
    static constexpr std::size_t readChunkBytes = 64 * 1024;

    SocketLineReader(int descriptor, std::size_t maxLineBytes, RequestByteBudget& budget,
        std::function<void(std::string_view)> writeDiagnostic);
    ~SocketLineReader();
    SocketLineReader(const SocketLineReader&) = delete;
    SocketLineReader& operator=(const SocketLineReader&) = delete;

    // The next line, without its line feed. Absent at end of input with nothing pending,
    // on a read error, on a line longer than the limit (after a diagnostic), and on a line
    // that is not valid UTF-8: each of these ends the connection.
    std::optional<std::string> readLine();

private:
    std::optional<std::string> validated(std::string line) const;
    // Takes what the line buffer holds beyond what is taken already; false when the budget is spent.
    bool coverHeldBytes();
    std::optional<std::string> overLimit();

    int descriptor_;
    std::size_t maxLineBytes_;
    RequestByteBudget& budget_;
    std::size_t takenBytes_ = 0;
    std::function<void(std::string_view)> writeDiagnostic_;
    RequestLineBuffer lineBuffer_;
    std::vector<char> chunk_;
    std::size_t chunkBegin_ = 0;
    std::size_t chunkEnd_ = 0;
};

// Writes every byte, continuing after partial writes; false on a zero-byte write or an error.
bool writeAll(int descriptor, std::string_view bytes);

} // namespace orvane
