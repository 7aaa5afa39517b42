#include "mcp/http_access_policy.hpp"

#include <gtest/gtest.h>

namespace orvane::mcp {
namespace {

TEST(HttpAccessPolicyTest, ListensOnLoopbackAddressesOnly)
{
    struct Case {
        std::string text;
        std::optional<std::string> host;
        int port;
    };
    const std::vector<Case> cases = {
        {"127.0.0.1:8808", "127.0.0.1", 8808},
        {"127.1.2.3:0", "127.1.2.3", 0},
        {"localhost:65535", "localhost", 65535},
        {"[::1]:9000", "::1", 9000},
        {"0.0.0.0:8808", std::nullopt, 0},
        {"192.168.1.4:8808", std::nullopt, 0},
        {"[::]:8808", std::nullopt, 0},
        {"example.org:80", std::nullopt, 0},
        {"127.0.0.1:65536", std::nullopt, 0},
        {"127.0.0.1:", std::nullopt, 0},
        {"127.0.0.1", std::nullopt, 0},
        {"127.0.0.1:80x", std::nullopt, 0},
        {"::1:80", std::nullopt, 0},
        {"127.0.0.256:80", std::nullopt, 0},
    };
    for (const auto& row : cases) {
        const auto address = HttpAccessPolicy::listenAddress(row.text);
        EXPECT_EQ(address ? std::optional(address->host) : std::nullopt, row.host) << row.text;
        if (address) {
            EXPECT_EQ(address->port, row.port) << row.text;
        }
    }
}

TEST(HttpAccessPolicyTest, AdmitsNoOriginOrALoopbackOriginOnly)
{
    const std::vector<std::pair<std::optional<std::string>, bool>> cases = {
        {std::nullopt, true},
        {"http://127.0.0.1:6274", true},
        {"http://localhost", true},
        {"https://LOCALHOST:8443", true},
        {"http://[::1]:3000", true},
        {"https://example.org", false},
        {"http://localhost.example.org", false},
        {"http://127.0.0.1.nip.io", false},
        {"http://evil@127.0.0.1", false},
        {"null", false},
        {"file://", false},
        {"", false},
        {"http://[::1]x", false},
    };
    for (const auto& [origin, allowed] : cases)
        EXPECT_EQ(HttpAccessPolicy::originAllowed(origin), allowed) << origin.value_or("(none)");
}

TEST(HttpAccessPolicyTest, AdmitsNoHostOrALoopbackHostOnly)
{
    const std::vector<std::pair<std::optional<std::string>, bool>> cases = {
        {std::nullopt, true},
        {"127.0.0.1:8808", true},
        {"localhost", true},
        {"LOCALHOST:8808", true},
        {"[::1]:8808", true},
        {"evil.example:8808", false},
        {"127.0.0.1.nip.io:8808", false},
        {"user@127.0.0.1:8808", false},
        {"[::1", false},
        {"", false},
    };
    for (const auto& [host, allowed] : cases)
        EXPECT_EQ(HttpAccessPolicy::hostAllowed(host), allowed) << host.value_or("(none)");
}

TEST(HttpAccessPolicyTest, BearerTokenMustMatchExactly)
{
    const std::vector<std::pair<std::optional<std::string>, bool>> cases = {
        {"Bearer s3cret", true},
        {"bearer s3cret", true},
        {"Bearer s3cret ", false},
        {"Bearer s3cre", false},
        {"Basic s3cret", false},
        {"s3cret", false},
        {"Bearer ", false},
        {std::nullopt, false},
    };
    for (const auto& [header, admitted] : cases)
        EXPECT_EQ(HttpAccessPolicy::bearerTokenMatches(header, "s3cret"), admitted) << header.value_or("(none)");
    EXPECT_FALSE(HttpAccessPolicy::bearerTokenMatches("Bearer ", ""));
}

} // namespace
} // namespace orvane::mcp
