#pragma once
// HttpAccessPolicy decides who may talk to the Streamable HTTP transport: it listens on
// loopback addresses only, a request must carry the bearer token, and a request from a web page
// (an Origin header) is refused unless the page itself is served from this machine's loopback,
// and the Host it names must be loopback too, so that no web site can drive the desktop through
// the user's browser. Pure functions.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::mcp::HttpAccessPolicy {

struct ListenAddress {
    std::string host; // "127.0.0.1", "::1", "localhost"
    std::uint16_t port = 0;
};

// "127.0.0.1:8808", "[::1]:0", "localhost:8808"; absent unless a loopback host and a port
// 0-65535.
std::optional<ListenAddress> listenAddress(std::string_view text);

bool isLoopbackHost(std::string_view host);

// An absent Origin (a program, not a page) or one whose host is loopback.
bool originAllowed(const std::optional<std::string>& origin);

// An absent Host or one naming a loopback host: a page that got a foreign name resolved to this
// machine (DNS rebinding) sends that name.
bool hostAllowed(const std::optional<std::string>& host);

// The Authorization header "Bearer TOKEN" (scheme in any case), compared in constant time.
bool bearerTokenMatches(const std::optional<std::string>& authorization, std::string_view token);

} // namespace orvane::mcp::HttpAccessPolicy
