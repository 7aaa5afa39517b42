// Fuzzes what the agent socket does with the bytes of a connection: line assembly with
// its limit, UTF-8 validation, request decoding and the answer for a malformed line.

#include "core/protocol/request.hpp"
#include "core/protocol/request_handling.hpp"
#include "core/protocol/request_line_buffer.hpp"
#include "core/protocol/response_envelope.hpp"
#include "core/support/utf8.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace orvane;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // A small limit so that the overflow path is reached as often as the line path.
    RequestLineBuffer buffer(64 + size / 2);
    std::string_view rest = input;
    while (!rest.empty()) {
        auto step = buffer.feed(rest.substr(0, 1 + rest.size() / 3));
        if (step.consumed == 0 || step.consumed > rest.size())
            __builtin_trap();
        rest.remove_prefix(step.consumed);
        if (step.status == RequestLineBuffer::Status::overflow)
            break;
        if (step.status != RequestLineBuffer::Status::line)
            continue;
        const std::string line = buffer.takeLine();
        if (!Utf8::isValid(line))
            continue;
        auto decoded = decodeRequestLine(line);
        if (auto* malformed = std::get_if<MalformedRequest>(&decoded)) {
            // The answer quotes at most an excerpt of what it could not read.
            if (malformed->detail.size() > maxMalformedDetailBytes + std::string_view("…").size())
                __builtin_trap();
            if (!ResponseEnvelope::encodeLine(malformedRequestAnswer(*malformed)))
                __builtin_trap();
        }
    }
    return 0;
}
