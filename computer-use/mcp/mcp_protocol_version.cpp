#include "mcp_protocol_version.hpp"

#include <algorithm>

namespace orvane::mcp::McpProtocolVersion {

bool isSupported(std::string_view version)
{
    return std::find(supported.begin(), supported.end(), version) != supported.end();
}

std::string negotiated(std::string_view requested)
{
    return std::string(isSupported(requested) ? requested : supported.front());
}

} // namespace orvane::mcp::McpProtocolVersion
