#include "core/protocol/request.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

struct MalformedCase {
    const char* line;
    nlohmann::json echoedId;
};

TEST(RequestDecodingTest, MalformedLinesEchoTheRawIdOfAnObjectElseNull)
{
    const MalformedCase cases[] = {
        {R"({"id":"abc","method":"handshake"})", "abc"},
        {R"({"id":1.5,"method":"handshake"})", 1.5},
        {R"({"id":null,"method":"handshake"})", nullptr},
        {R"({"id":[1],"method":"handshake"})", nlohmann::json::array({1})},
        {R"({"id":9223372036854775808,"method":"handshake"})", 9223372036854775808ULL},
        // Below the range: the parser reads it as a float that rounds to -2^63, which must not be
        // answered as the id -9223372036854775808.
        {R"({"id":-9223372036854775809,"method":"handshake"})", -9223372036854775808.0},
        {R"({"id":1e300,"method":"handshake"})", 1e300},
        {R"({"id":7})", 7},
        {R"({"id":7,"method":3})", 7},
        {R"({"id":7,"method":"x","params":[1]})", 7},
        {R"({"id":7,"method":"x","params":"p"})", 7},
        {R"({"id":7,"method":"x","token":5})", 7},
        {R"({"method":"handshake"})", nullptr},
        {R"([{"id":1,"method":"handshake"}])", nullptr},
        {"not json", nullptr},
        {"", nullptr},
        {R"({"id":1,"method":"handshake"}{"id":2,"method":"handshake"})", nullptr},
    };
    for (const auto& testCase : cases) {
        auto decoded = decodeRequestLine(testCase.line);
        auto* malformed = std::get_if<MalformedRequest>(&decoded);
        ASSERT_NE(malformed, nullptr) << testCase.line;
        EXPECT_EQ(malformed->echoedId, testCase.echoedId) << testCase.line;
        EXPECT_FALSE(malformed->detail.empty()) << testCase.line;
    }
}

// A line of a few kilobytes nested thousands deep used to overflow the stack: it is malformed
// before it is parsed, whatever its id, and brackets inside strings do not count.
TEST(RequestDecodingTest, LinesNestedTooDeepAreMalformedBeforeTheyAreParsed)
{
    const auto nested = [](int depth, char open, char close) {
        return std::string(static_cast<std::size_t>(depth), open) + std::string(static_cast<std::size_t>(depth), close);
    };
    const auto request = [](const std::string& params) { return R"({"id":1,"method":"x","params":{"a":)" + params + "}}"; };
    struct Case {
        std::string line;
        bool malformed;
    };
    const Case cases[] = {
        {request(nested(20000, '[', ']')), true},
        {request(nested(maxRequestNestingDepth - 2, '[', ']')), false},
        {request(nested(maxRequestNestingDepth - 1, '[', ']')), true},
        {std::string(30000, '{'), true},
        {request("\"" + std::string(20000, '[') + "\""), false},
        {request("\"\\\"" + std::string(20000, '{') + "\""), false},
    };
    for (const auto& testCase : cases) {
        const auto decoded = decodeRequestLine(testCase.line);
        const auto* malformed = std::get_if<MalformedRequest>(&decoded);
        EXPECT_EQ(malformed != nullptr, testCase.malformed) << testCase.line.substr(0, 60);
        if (malformed && testCase.malformed && testCase.line.size() > 20000) {
            EXPECT_EQ(malformed->detail, "the request nests deeper than 256 levels");
        }
    }
}

// The parser stops at a NUL byte: what follows one would be ignored, so a line holding one is
// malformed, inside a string or after the object.
TEST(RequestDecodingTest, ALineHoldingANulByteIsMalformed)
{
    using namespace std::string_literals;
    for (const auto& line : {R"({"id":1,"method":"handshake"})"s + '\0' + R"({"id":2,"method":"terminate"})",
             R"({"id":1,"method":"hand)"s + '\0' + R"(shake"})", "\0"s}) {
        const auto decoded = decodeRequestLine(line);
        const auto* malformed = std::get_if<MalformedRequest>(&decoded);
        ASSERT_NE(malformed, nullptr);
        EXPECT_EQ(malformed->detail, "the request line holds a NUL byte");
    }
}

// The parser's message quotes what it read last: a malformed line of a mebibyte is answered with
// an excerpt, not with the line.
TEST(RequestDecodingTest, AMalformedLineIsQuotedOnlyInPart)
{
    for (const auto& line :
        {R"({"id":1,"method":")" + std::string(1 << 20, 'a'), R"({"id":1,"method":")" + std::string(1 << 20, 'a') + "\"x}"}) {
        const auto decoded = decodeRequestLine(line);
        const auto* malformed = std::get_if<MalformedRequest>(&decoded);
        ASSERT_NE(malformed, nullptr);
        EXPECT_LE(malformed->detail.size(), maxMalformedDetailBytes + std::string("…").size()) << malformed->detail.substr(0, 300);
        EXPECT_TRUE(malformed->detail.starts_with("[json.exception.parse_error")) << malformed->detail.substr(0, 300);
    }
}

TEST(RequestDecodingTest, DecodesIdsMethodParamsAndToken)
{
    auto decoded
        = decodeRequestLine(R"({"id":-9223372036854775808,"method":"click","params":{"b":true,"n":1,"s":"1"},"token":"t","extra":{}})");
    auto& request = std::get<Request>(decoded);
    EXPECT_EQ(request.id, INT64_MIN);
    EXPECT_EQ(request.method, "click");
    EXPECT_EQ(request.token, "t");
    ASSERT_TRUE(request.params);
    EXPECT_EQ(request.params->at("b"), JSONValue(true));
    EXPECT_EQ(request.params->at("n"), JSONValue(1.0));
    EXPECT_EQ(request.params->at("s"), JSONValue("1"));

    auto integralFloat = std::get<Request>(decodeRequestLine(R"({"id":3.0,"method":"m"})"));
    EXPECT_EQ(integralFloat.id, 3);
}

TEST(RequestDecodingTest, NullParamsAndTokenMeanAbsent)
{
    auto request = std::get<Request>(decodeRequestLine(R"({"id":1,"method":"m","params":null,"token":null})"));
    EXPECT_FALSE(request.params);
    EXPECT_FALSE(request.token);
}

} // namespace
} // namespace orvane
