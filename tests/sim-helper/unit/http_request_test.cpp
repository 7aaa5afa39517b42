#include "viewer/http_request.hpp"

#include <gtest/gtest.h>

namespace orvane::simhelper {
namespace {

TEST(HttpRequestParsingTest, RequestLinesAndQueries) {
    HttpRequest request;
    EXPECT_EQ(HttpRequestParsing::parse("GET / HTTP/1.1\r\nHost: x\r\n", request), HttpRequestParsing::Result::needMore);
    ASSERT_EQ(HttpRequestParsing::parse("POST /touch?x=0.25&y=%30.5&note=a+b HTTP/1.1\r\nHost: x\r\n\r\n", request),
              HttpRequestParsing::Result::complete);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/touch");
    EXPECT_EQ(request.query, (std::map<std::string, std::string>{{"x", "0.25"}, {"y", "0.5"}, {"note", "a b"}}));
    for (const char* bad : {"GET\r\n\r\n", "GET / SMTP\r\n\r\n", "GET nopath HTTP/1.1\r\n\r\n",
                            "GET /?x=%4 HTTP/1.1\r\n\r\n", "GET /?x=%zz HTTP/1.1\r\n\r\n"})
        EXPECT_EQ(HttpRequestParsing::parse(bad, request), HttpRequestParsing::Result::invalid) << bad;
    EXPECT_EQ(HttpRequestParsing::parse(std::string(20000, 'a'), request), HttpRequestParsing::Result::invalid)
        << "headers without end are bounded";
}

} // namespace
} // namespace orvane::simhelper
