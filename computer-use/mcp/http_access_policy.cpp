#include "http_access_policy.hpp"

#include "core/protocol/constant_time_equals.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace orvane::mcp::HttpAccessPolicy {

namespace {

std::string lowered(std::string_view text)
{
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

bool isIpv4Loopback(std::string_view host)
{
    // 127.0.0.0/8 written as four decimal octets.
    int octets = 0;
    std::size_t position = 0;
    int first = -1;
    while (position <= host.size()) {
        const auto end = std::min(host.find('.', position), host.size());
        const auto part = host.substr(position, end - position);
        int value = -1;
        if (part.empty() || part.size() > 3
            || std::from_chars(part.data(), part.data() + part.size(), value).ptr != part.data() + part.size() || value < 0 || value > 255)
            return false;
        if (octets == 0)
            first = value;
        ++octets;
        position = end + 1;
        if (end == host.size())
            break;
    }
    return octets == 4 && first == 127;
}

} // namespace

bool isLoopbackHost(std::string_view host)
{
    const auto name = lowered(host);
    return name == "localhost" || name == "::1" || name == "[::1]" || isIpv4Loopback(name);
}

std::optional<ListenAddress> listenAddress(std::string_view text)
{
    const auto colon = text.rfind(':');
    if (colon == std::string_view::npos || colon == 0)
        return std::nullopt;
    std::string_view host = text.substr(0, colon);
    const auto portText = text.substr(colon + 1);
    if (host.front() == '[') {
        if (host.back() != ']')
            return std::nullopt;
        host = host.substr(1, host.size() - 2);
    } else if (host.find(':') != std::string_view::npos) {
        return std::nullopt;
    }
    unsigned port = 0;
    if (portText.empty()
        || std::from_chars(portText.data(), portText.data() + portText.size(), port).ptr != portText.data() + portText.size() || port > 65535)
        return std::nullopt;
    if (!isLoopbackHost(host))
        return std::nullopt;
    return ListenAddress{std::string(host), static_cast<std::uint16_t>(port)};
}

namespace {

// The host of an authority "host", "host:port" or "[v6]:port"; absent when it is malformed or
// carries user information or a path.
std::optional<std::string_view> authorityHost(std::string_view authority)
{
    if (authority.empty() || authority.find_first_of("/?#@") != std::string_view::npos)
        return std::nullopt;
    std::string_view host = authority;
    if (host.front() == '[') {
        const auto close = host.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        const auto after = host.substr(close + 1);
        if (!after.empty() && after.front() != ':')
            return std::nullopt;
        return host.substr(0, close + 1);
    }
    if (const auto colon = host.find(':'); colon != std::string_view::npos)
        return host.substr(0, colon);
    return host;
}

} // namespace

bool originAllowed(const std::optional<std::string>& origin)
{
    if (!origin)
        return true;
    const auto text = lowered(*origin);
    std::string_view rest;
    if (text.starts_with("http://"))
        rest = std::string_view(text).substr(7);
    else if (text.starts_with("https://"))
        rest = std::string_view(text).substr(8);
    else
        return false;
    const auto host = authorityHost(rest);
    return host && isLoopbackHost(*host);
}

bool hostAllowed(const std::optional<std::string>& host)
{
    if (!host)
        return true;
    const auto name = authorityHost(*host);
    return name && isLoopbackHost(*name);
}

bool bearerTokenMatches(const std::optional<std::string>& authorization, std::string_view token)
{
    if (!authorization || token.empty())
        return false;
    constexpr std::string_view scheme = "bearer ";
    if (authorization->size() <= scheme.size() || lowered(std::string_view(*authorization).substr(0, scheme.size())) != scheme)
        return false;
    return constantTimeEquals(authorization->substr(scheme.size()), token);
}

} // namespace orvane::mcp::HttpAccessPolicy
