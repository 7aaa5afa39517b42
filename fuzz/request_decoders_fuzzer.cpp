// Decodes each line of the input with the SIMD fast path and with the generic parser it falls
// back to, and traps when the answers differ in any way: a Request's id, method, token and
// params (compared as JSON text, so that -0.0 and 0.0 differ), or a malformed line's echoed id
// and detail; each line also parsed where it lies, with bytes after it that are not its own. Lines
// are not filtered for valid UTF-8: both paths must agree on every byte string, and the SIMD UTF-8
// validation the reader applies must agree with the scalar decoder.

#include "core/protocol/request.hpp"
#include "core/protocol/request_fast_path.hpp"
#include "core/support/utf8.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace orvane;

std::string described(const Request& request)
{
    std::string text = "request " + std::to_string(request.id) + " " + nlohmann::json(request.method).dump();
    text += request.token ? " token " + nlohmann::json(*request.token).dump() : " no token";
    text += request.params ? " params " + JSONValue(*request.params).toJson().dump() : " no params";
    return text;
}

std::string described(const DecodedRequest& decoded)
{
    if (const auto* request = std::get_if<Request>(&decoded))
        return described(*request);
    const auto& malformed = std::get<MalformedRequest>(decoded);
    // The detail may quote bytes that are not UTF-8, which JSON text cannot hold.
    return "malformed " + malformed.echoedId.dump() + " " + malformed.detail;
}

// `line` is followed in its buffer by requestLineReadAheadBytes bytes that do not belong to it.
void checkLine(std::string_view line)
{
    const std::string reference = described(decodeRequestLineReference(line));
    if (const auto fast = RequestFastPath::decode(line); fast && described(*fast) != reference)
        __builtin_trap();
    if (described(decodeRequestLine(line)) != reference)
        __builtin_trap();
    // Parsed where it lies, the line is read past its end: what follows must change nothing.
    if (described(decodeRequestLine(line, requestLineReadAheadBytes)) != reference)
        __builtin_trap();
    // The reader's SIMD validation against the scalar decoder: text survives decoding and encoding
    // again unchanged exactly when it is well-formed (anything else becomes U+FFFD).
    if (Utf8::isValid(line) != (Utf8::encode(Utf8::decode(line)) == line))
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The input's own bytes, and after its end bytes that would change a line taken to go on.
    std::vector<char> buffer(data, data + size);
    for (std::size_t index = 0; index < requestLineReadAheadBytes; ++index)
        buffer.push_back("\"\\9]}e"[index % 6]);
    std::string_view rest(buffer.data(), size);
    for (;;) {
        const auto end = rest.find('\n');
        checkLine(rest.substr(0, end));
        if (end == std::string_view::npos)
            return 0;
        rest.remove_prefix(end + 1);
    }
}
