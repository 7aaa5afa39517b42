#include "core/protocol/request_fast_path.hpp"

#include <gtest/gtest.h>
#include <vector>

namespace orvane {
namespace {

// Everything an answer depends on, as text: numbers through JSON so that -0.0 and 0.0 differ.
std::string described(const DecodedRequest& decoded)
{
    if (const auto* request = std::get_if<Request>(&decoded)) {
        return "request " + std::to_string(request->id) + " " + request->method + (request->token ? " token " + *request->token : " no token")
            + (request->params ? " params " + JSONValue(*request->params).toJson().dump() : " no params");
    }
    const auto& malformed = std::get<MalformedRequest>(decoded);
    return "malformed " + malformed.echoedId.dump() + " " + malformed.detail;
}

// The line followed by bytes that would change it if the parser took them for a part of it: a
// quote, a backslash, digits, closing brackets.
std::string_view withBytesAfter(const std::string& line)
{
    static thread_local std::vector<char> buffer;
    buffer.assign(line.begin(), line.end());
    for (std::size_t index = 0; index < requestLineReadAheadBytes; ++index)
        buffer.push_back("\"\\9]}e"[index % 6]);
    return std::string_view(buffer.data(), line.size());
}

struct Case {
    std::string line;
    // Whether the fast path decides the line itself; otherwise the generic parser does.
    bool decidedByFastPath;
};

std::string nestedParams(int depth)
{
    return R"({"id":1,"method":"m","params":{"a":)" + std::string(static_cast<std::size_t>(depth), '[')
        + std::string(static_cast<std::size_t>(depth), ']') + "}}";
}

// Each line is decoded exactly as the generic parser decodes it; the lines the two parsers could
// read differently are left to the generic one.
TEST(RequestFastPathTest, DecodesEveryLineAsTheGenericParserDoes)
{
    using namespace std::string_literals;
    const Case cases[] = {
        // Ordinary requests, every kind of value.
        {R"({"id":1,"method":"handshake","token":"t"})", true},
        {R"({"id":7,"method":"click","params":{"b":true,"f":false,"z":null,"n":1,"x":2.5,"s":"1","a":[1,"2",[3],{}],"o":{"k":"v"}},"extra":[1]})",
            true},
        {" \t\r{ \"id\" : 1 , \"method\" : \"m\" , \"params\" : { } } \r\t ", true},
        {R"({"id":1,"method":"m","params":null,"token":null})", true},
        // Escapes: every one JSON has, a surrogate pair, an escaped NUL in a key and a value.
        {R"({"id":1,"method":"m","params":{"s":"\"\\\/\b\f\n\r\t\u0041\u00e9\u20ac\ud83d\ude00"}})", true},
        {R"({"id":1,"method":"m","params":{"\u0000k":"\u0000"}})", true},
        {"{\"id\":1,\"method\":\"\xe2\x82\xac\"}", true},
        // Lone and reversed surrogates, a bad escape: parse errors worded by the generic parser.
        {R"({"id":1,"method":"m","params":{"s":"\ud800"}})", false},
        {R"({"id":1,"method":"m","params":{"s":"\udc00"}})", false},
        {R"({"id":1,"method":"m","params":{"s":"\ud800\u0041"}})", false},
        {R"({"id":1,"method":"m","params":{"s":"\udc00\ud800"}})", false},
        {R"({"id":1,"method":"m","params":{"s":"\x"}})", false},
        // Numbers: negative zeros, underflow to zero and to the least subnormal, the 64-bit edges.
        {R"({"id":1,"method":"m","params":{"n":[-0,-0.0,0,0.0,-1e-400,1e-400,4.9e-324,2.4703282292062327e-324]}})", true},
        {R"({"id":1,"method":"m","params":{"n":[9223372036854775807,9223372036854775808,18446744073709551615,-9223372036854775808]}})", true},
        {R"({"id":1,"method":"m","params":{"n":[1E2,1e+2,1e-2,0.1,1.7976931348623157e308]}})", true},
        // Correct rounding: exact halfway cases to even, just above them up, more than 19 digits,
        // an integer literal past 2^53 and the same as a float, the smallest normal.
        {R"({"id":1,"method":"m","params":{"n":[1.00000000000000011102230246251565404236316680908203125,1.00000000000000011102230246251565404236316680908203126]}})",
            true},
        {R"({"id":1,"method":"m","params":{"n":[9007199254740993,9007199254740993.0,123456789012345678.9,0.1000000000000000055511151231257827021181583404541015625]}})",
            true},
        {R"({"id":1,"method":"m","params":{"n":[2.2250738585072011e-308,2.2250738585072014e-308,4.9406564584124654e-324,1.7976931348623157e308]}})",
            true},
        // Integers beyond 64 bits are floats to the generic parser and errors to the SIMD one.
        {R"({"id":1,"method":"m","params":{"n":18446744073709551616}})", false},
        {R"({"id":1,"method":"m","params":{"n":-9223372036854775809}})", false},
        {R"({"id":1,"method":"m","params":{"n":123456789012345678901234567890}})", false},
        {R"({"id":1,"method":"m","params":{"n":1e400}})", false},
        {R"({"id":1,"method":"m","params":{"n":-1e400}})", false},
        // Ids: integers of both signs up to the range's edges; floats and the rest to the reference.
        {R"({"id":-0,"method":"m"})", true},
        {R"({"id":9223372036854775807,"method":"m"})", true},
        {R"({"id":-9223372036854775808,"method":"m"})", true},
        {R"({"id":9223372036854775808,"method":"m"})", false},
        {R"({"id":-9223372036854775809,"method":"m"})", false},
        {R"({"id":3.0,"method":"m"})", false},
        {R"({"id":-0.0,"method":"m"})", false},
        {R"({"id":1e2,"method":"m"})", false},
        {R"({"id":-9223372036854775808.0,"method":"m"})", false},
        {R"({"id":true,"method":"m"})", false},
        // Malformed requests.
        {R"({"method":"m"})", false},
        {R"({"id":1,"method":null})", false},
        {R"({"id":1,"method":"m","params":[]})", false},
        {R"({"id":1,"method":"m","token":5})", false},
        {R"([{"id":1,"method":"m"}])", false},
        // Duplicate keys: the generic parser keeps the last of them.
        {R"({"id":1,"method":"m","id":2})", false},
        {R"({"id":1,"method":"m","token":"a","token":"b"})", false},
        {R"({"id":1,"method":"m","params":{"a":1,"a":2}})", false},
        {R"({"id":1,"method":"m","params":{"a":{"b":1,"b":[2]}}})", false},
        {R"({"id":1,"method":"m","pad":1,"pad":2})", true},
        // Not JSON, or more than one value.
        {"", false},
        {R"({"id":1,"method":"m"} x)", false},
        {R"({"id":1,"method":"m",})", false},
        {R"({"id":1,"method":"m"}{"id":2,"method":"m"})", false},
        {R"({"id":1,"method":"m","params":{"a":[tru]}})", false},
        {R"({"id":1,"method":"m","params":{"a":01}})", false},
        {R"({"id":1,"method":"m","params":{"a":1.}})", false},
        // A byte order mark, which the generic parser skips; bytes that are not UTF-8 or must be escaped.
        {"\xef\xbb\xbf{\"id\":1,\"method\":\"m\"}", false},
        {"{\"id\":1,\"method\":\"m\xff\"}", false},
        {"{\"id\":1,\"method\":\"m\xed\xa0\x80\"}", false},
        {"{\"id\":1,\"method\":\"m\xc0\xaf\"}", false},
        {"{\"id\":1,\"method\":\"m\x01\"}", false},
        {"{\"id\":1,\"method\":\"m\"}\0"s, false},
        // Nesting up to the limit, one past it, and brackets inside a string.
        {nestedParams(maxRequestNestingDepth - 2), true},
        {nestedParams(maxRequestNestingDepth - 1), false},
        {R"({"id":1,"method":"m","params":{"a":")" + std::string(300, '[') + "\"}}", true},
    };
    for (const auto& testCase : cases) {
        const std::string reference = described(decodeRequestLineReference(testCase.line));
        const auto fast = RequestFastPath::decode(testCase.line);
        EXPECT_EQ(fast.has_value(), testCase.decidedByFastPath) << testCase.line.substr(0, 100) << " -> " << reference.substr(0, 200);
        if (fast) {
            EXPECT_EQ(described(*fast), reference) << testCase.line.substr(0, 100);
        }
        EXPECT_EQ(described(decodeRequestLine(testCase.line)), reference) << testCase.line.substr(0, 100);
        EXPECT_EQ(described(decodeRequestLine(withBytesAfter(testCase.line), requestLineReadAheadBytes)), reference)
            << testCase.line.substr(0, 100);
    }
}

// A line of the socket's size whose bytes are mostly one string, beside the fields or as a
// parameter, is decided by the fast path, and its string arrives whole.
TEST(RequestFastPathTest, DecidesALongLineItselfAndKeepsItsStringWhole)
{
    const std::string text(1 << 22, 'p');
    for (const std::string& line :
        {R"({"id":1,"method":"m","pad":")" + text + R"("})", R"({"id":1,"method":"m","params":{"text":")" + text + R"("}})"}) {
        const auto fast = RequestFastPath::decode(line);
        ASSERT_TRUE(fast.has_value());
        EXPECT_EQ(described(*fast), described(decodeRequestLineReference(line)));
        const auto inPlace = RequestFastPath::decode(withBytesAfter(line), requestLineReadAheadBytes);
        ASSERT_TRUE(inPlace.has_value());
        EXPECT_EQ(described(*inPlace), described(*fast));
    }
    const auto request = RequestFastPath::decode(R"({"id":1,"method":"m","params":{"text":")" + text + R"("}})");
    ASSERT_TRUE(request && request->params);
    EXPECT_EQ(request->params->at("text"), JSONValue(text));
}

} // namespace
} // namespace orvane
