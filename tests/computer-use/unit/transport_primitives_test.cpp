#include "core/protocol/agent_session_ownership.hpp"
#include "core/protocol/constant_time_equals.hpp"
#include "core/protocol/request.hpp"
#include "core/protocol/request_line_buffer.hpp"
#include "core/protocol/response_envelope.hpp"
#include "core/protocol/unix_socket_path_safety.hpp"
#include "core/support/utf8.hpp"

#include <cerrno>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace orvane {
namespace {

TEST(ConstantTimeEqualsTest, ComparesWholeTokens)
{
    struct Case {
        std::optional<std::string> candidate;
        std::string expected;
        bool equal;
    };
    const Case cases[] = {
        {std::nullopt, "abc", false},
        {std::nullopt, "", false},
        {"", "", true},
        {"abc", "abc", true},
        {"abd", "abc", false},
        {"ab", "abc", false},
        {"abc", "ab", false},
        {std::string("ab\0", 3), "ab", false},
        {"\xc3\xa9", "\xc3\xa9", true},
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(constantTimeEquals(testCase.candidate, testCase.expected), testCase.equal) << testCase.expected;
}

TEST(AgentSessionOwnershipTest, ClaimJoinAndCloseOnce)
{
    AgentSessionOwnership session;
    const AgentSessionConnectionID first{1}, second{2}, third{3};
    EXPECT_EQ(session.registerConnection(first, false), AgentSessionRegistration::rejected);
    EXPECT_FALSE(session.disconnect(first)); // never registered
    EXPECT_EQ(session.registerConnection(first, true), AgentSessionRegistration::claimed);
    EXPECT_EQ(session.registerConnection(first, true), AgentSessionRegistration::rejected);
    EXPECT_EQ(session.registerConnection(second, true), AgentSessionRegistration::retained);
    EXPECT_FALSE(session.disconnect(first));
    EXPECT_FALSE(session.disconnect(first));
    EXPECT_TRUE(session.disconnect(second));
    EXPECT_TRUE(session.sessionClosed());
    EXPECT_EQ(session.registerConnection(third, true), AgentSessionRegistration::rejected);
    EXPECT_FALSE(session.disconnect(second));
}

TEST(UnixSocketPathSafetyTest, RejectsOnlyAKnownNonSocketAfterAddressInUse)
{
    using UnixSocketPathSafety::shouldRejectExistingPathAfterBindFailure;
    EXPECT_TRUE(UnixSocketPathSafety::isSocketMode(S_IFSOCK | 0600));
    EXPECT_FALSE(UnixSocketPathSafety::isSocketMode(S_IFREG | 0600));
    EXPECT_TRUE(shouldRejectExistingPathAfterBindFailure(EADDRINUSE, S_IFREG | 0644));
    EXPECT_TRUE(shouldRejectExistingPathAfterBindFailure(EADDRINUSE, S_IFDIR | 0755));
    EXPECT_FALSE(shouldRejectExistingPathAfterBindFailure(EADDRINUSE, S_IFSOCK | 0600));
    EXPECT_FALSE(shouldRejectExistingPathAfterBindFailure(EADDRINUSE, std::nullopt));
    EXPECT_FALSE(shouldRejectExistingPathAfterBindFailure(EACCES, S_IFREG | 0644));
}

TEST(RequestLineBufferTest, LinesUpToTheLimitPassAndOneByteMoreOverflows)
{
    struct Case {
        std::vector<std::string> chunks;
        RequestLineBuffer::Status lastStatus;
        std::string line;
    };
    const Case cases[] = {
        {{"abcd\n"}, RequestLineBuffer::Status::line, "abcd"},
        {{"ab", "cd", "\n"}, RequestLineBuffer::Status::line, "abcd"},
        {{"abcd", "\n"}, RequestLineBuffer::Status::line, "abcd"},
        {{"abcde\n"}, RequestLineBuffer::Status::overflow, ""},
        {{"abcd", "e"}, RequestLineBuffer::Status::overflow, ""},
        {{"abc"}, RequestLineBuffer::Status::needMore, "abc"},
        {{"\n"}, RequestLineBuffer::Status::line, ""},
    };
    for (const auto& testCase : cases) {
        RequestLineBuffer buffer(4);
        RequestLineBuffer::Step step{RequestLineBuffer::Status::needMore, 0};
        for (const auto& chunk : testCase.chunks)
            step = buffer.feed(chunk);
        EXPECT_EQ(step.status, testCase.lastStatus) << testCase.chunks.back();
        if (step.status != RequestLineBuffer::Status::overflow) {
            EXPECT_EQ(buffer.takeLine(), testCase.line);
        }
    }
}

TEST(RequestLineBufferTest, ConsumesOnlyUpToTheFirstLineFeed)
{
    RequestLineBuffer buffer(100);
    auto step = buffer.feed("one\ntwo\nthr");
    EXPECT_EQ(step.status, RequestLineBuffer::Status::line);
    EXPECT_EQ(step.consumed, 4U);
    EXPECT_EQ(buffer.takeLine(), "one");
    step = buffer.feed("two\nthr");
    EXPECT_EQ(buffer.takeLine(), "two");
    step = buffer.feed("thr");
    EXPECT_EQ(step.status, RequestLineBuffer::Status::needMore);
    EXPECT_TRUE(buffer.hasPendingBytes());
}

// The decoder parses a line where it lies when the line has room after it: every line taken keeps
// that room, however it arrived, and the buffer never holds more than the limit and the room.
TEST(RequestLineBufferTest, ALineTakenKeepsRoomForTheDecoderToReadAhead)
{
    constexpr std::size_t limit = 1 << 20;
    struct Case {
        std::size_t lineBytes;
        std::size_t chunkBytes;
    };
    const Case cases[] = {{0, 1}, {40, 41}, {1000, 7}, {limit, 65536}, {limit, 4096}, {limit - 1, 65536}, {limit, limit + 1}};
    for (const auto& testCase : cases) {
        RequestLineBuffer buffer(limit);
        const std::string input = std::string(testCase.lineBytes, 'x') + "\n";
        std::string_view rest = input;
        RequestLineBuffer::Step step{RequestLineBuffer::Status::needMore, 0};
        while (step.status == RequestLineBuffer::Status::needMore) {
            step = buffer.feed(rest.substr(0, testCase.chunkBytes));
            rest.remove_prefix(step.consumed);
            EXPECT_LE(buffer.heldBytes(), limit + requestLineReadAheadBytes);
        }
        ASSERT_EQ(step.status, RequestLineBuffer::Status::line) << testCase.lineBytes;
        const std::string line = buffer.takeLine();
        EXPECT_EQ(line.size(), testCase.lineBytes);
        EXPECT_GE(line.capacity() - line.size(), requestLineReadAheadBytes) << testCase.lineBytes << " in chunks of " << testCase.chunkBytes;
    }
}

TEST(Utf8Test, AcceptsWellFormedTextOnly)
{
    struct Case {
        std::string bytes;
        bool valid;
    };
    const Case cases[] = {
        {"", true},
        {"plain ascii text longer than eight bytes", true},
        {std::string("nul\0inside", 10), true},
        {"\xc3\xa9t\xc3\xa9", true},
        {"\xe2\x82\xac", true},
        {"\xf0\x9f\x98\x80", true},
        {"\xf4\x8f\xbf\xbf", true},
        {"\xc3", false},
        {"\x80", false},
        {"\xc0\xaf", false},             // overlong slash
        {"\xe0\x80\xaf", false},         // overlong
        {"\xed\xa0\x80", false},         // surrogate
        {"\xf4\x90\x80\x80", false},     // above U+10FFFF
        {"\xf8\x88\x80\x80\x80", false}, // five-byte form
        {"abcdefgh\xff", false},
        // Sequences across the validator's blocks of 64 bytes, faults far into a long text.
        {std::string(62, 'a') + "\xf0\x9f\x98\x80" + std::string(100, 'b'), true},
        {std::string(63, 'a') + "\xe2\x82\xac", true},
        {std::string(63, 'a') + "\xe2\x82", false},
        {std::string(1000, 'a') + "\xed\xa0\x80" + std::string(1000, 'b'), false},
        {std::string(1000, 'a') + "\xc0\xaf" + std::string(1000, 'b'), false},
        {std::string(4096, 'a') + "\x80", false},
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(Utf8::isValid(testCase.bytes), testCase.valid) << testCase.bytes.substr(0, 80);
}

TEST(Utf8Test, APrefixNeverCutsASequence)
{
    const std::tuple<std::string, std::size_t, std::string> rows[] = {
        {"abc", 5, "abc"},
        {"abc", 2, "ab"},
        {"a\xc3\xa9", 2, "a"},
        {"a\xc3\xa9", 3, "a\xc3\xa9"},
        {"\xe2\x82\xac\xe2\x82\xac", 4, "\xe2\x82\xac"},
        {"\xf0\x9f\x98\x80", 3, ""},
        {"abc", 0, ""},
    };
    for (const auto& [text, maxBytes, expected] : rows)
        EXPECT_EQ(Utf8::prefix(text, maxBytes), expected) << text << " " << maxBytes;
}

TEST(ResponseEnvelopeTest, EncodesCompactLinesWithoutEscapingSlashes)
{
    const auto line = ResponseEnvelope::encodeLine(ResponseEnvelope::success(1, {{"path", "/a/b"}}));
    EXPECT_EQ(line,
        std::optional<std::string>(R"({"id":1,"ok":true,"result":{"path":"/a/b"}})"
                                   "\n"));
    EXPECT_FALSE(ResponseEnvelope::encodeLine(nlohmann::json::array()));
    // Text that is not UTF-8 still produces an answer rather than none.
    const auto replaced = ResponseEnvelope::encodeLine(ResponseEnvelope::success(1, {{"name", "a\xff"}}));
    ASSERT_TRUE(replaced);
    EXPECT_NE(replaced->find("a\xef\xbf\xbd"), std::string::npos);
}

} // namespace
} // namespace orvane
