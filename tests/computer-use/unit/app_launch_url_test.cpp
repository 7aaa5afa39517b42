// The "url" parameter of a launch: only http and https URLs that name a host pass; blank or
// non-string values mean no URL.

#include "core/apps/app_lifecycle_methods.hpp"
#include "core/protocol/provider_error.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

TEST(AppLaunchURLTest, OnlyWebURLsAreAllowed)
{
    struct Case {
        std::string text;
        bool allowed;
    };
    const std::vector<Case> cases = {
        {"https://example.com", true},
        {"http://example.com/a?b=c#d", true},
        {"HTTPS://EXAMPLE.COM", true},
        {"https://ü.example/ö", true},
        {"http://example.com:8080/x", true},
        {"https://user@example.com/", true},
        {"http:relative", false},
        {"http:/etc/passwd", false},
        {"https:///etc/passwd", false},
        {"http://:80/", false},
        {"http://user@/", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://example.com", false},
        {"httpx://example.com", false},
        {"-https://example.com", false},
        {"example.com", false},
        {"://example.com", false},
        {"1http://example.com", false},
        {"https://exa mple.com", false},
        {"https://example.com/\n", false},
        {"https://example.com/<script>", false},
        {"https://example.com/a|b", false},
        {"", false},
    };
    for (const auto& test : cases)
        EXPECT_EQ(AppLifecycleMethods::isAllowedWebURL(test.text), test.allowed) << test.text;
}

TEST(AppLaunchURLTest, TheParameterIsTrimmedAndBlankMeansNone)
{
    EXPECT_EQ(AppLifecycleMethods::requestedLaunchURL({}), std::nullopt);
    EXPECT_EQ(AppLifecycleMethods::requestedLaunchURL({{"url", " \t\n"}}), std::nullopt);
    EXPECT_EQ(AppLifecycleMethods::requestedLaunchURL({{"url", true}}), std::nullopt);
    EXPECT_EQ(AppLifecycleMethods::requestedLaunchURL({{"url", nullptr}}), std::nullopt);
    EXPECT_EQ(AppLifecycleMethods::requestedLaunchURL({{"url", " https://example.com/x \n"}}), "https://example.com/x");
    try {
        (void)AppLifecycleMethods::requestedLaunchURL({{"url", " file:///tmp"}});
        ADD_FAILURE() << "a file URL was accepted";
    } catch (const ProviderError& error) {
        EXPECT_EQ(error.code(), "invalid_argument");
        EXPECT_EQ(error.message(), "only http and https URLs are allowed");
    }
}

} // namespace
} // namespace orvane
