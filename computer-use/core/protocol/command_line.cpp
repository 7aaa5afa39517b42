#include "core/protocol/command_line.hpp"

#include "core/support/text_trimming.hpp"
#include "core/support/utf8.hpp"

namespace orvane::CommandLine {

namespace {

const char* const agentUsage = "usage: orvane-computer-use-macos --agent <socket-path> --token-file <token-path>\n";
const char* const tokenRequired = "orvane-computer-use-macos --agent requires a non-empty --token-file\n";
const char* const statusFileUsage = "usage: orvane-computer-use-macos --permission-status-file <path>\n";
const char* const notLaunchedByHost = "Orvane Computer Use provider must be launched by Orvane in app-agent mode.\n";

Mode agentMode(const std::vector<std::string>& arguments, const FileReader& readFile)
{
    if (arguments.size() == 1)
        return Refusal{agentUsage, 2};
    std::optional<std::string> token;
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        if (arguments[index] != "--token-file")
            continue;
        // Only the first "--token-file" counts.
        if (index + 1 < arguments.size()) {
            auto text = readFile(arguments[index + 1]);
            if (text && Utf8::isValid(*text))
                token = TextTrimming::trimmedWhitespaceAndNewlines(*text);
        }
        break;
    }
    if (!token || token->empty())
        return Refusal{tokenRequired, 2};
    return AgentMode{arguments[1], *token};
}

} // namespace

std::optional<PermissionKind> permissionKindArgument(const std::string& argument)
{
    if (argument == "accessibility")
        return PermissionKind::accessibility;
    if (argument == "screenshots" || argument == "screen" || argument == "screen-recording")
        return PermissionKind::screenshots;
    return std::nullopt;
}

Mode parse(const std::vector<std::string>& arguments, const FileReader& readFile)
{
    if (arguments.empty())
        return Refusal{notLaunchedByHost, 13};
    const std::string& mode = arguments[0];
    if (mode == "--agent")
        return agentMode(arguments, readFile);
    if (mode == "--permissions")
        return PermissionWindowMode{};
    if (mode == "--permission")
        return PermissionWindowMode{arguments.size() > 1 ? permissionKindArgument(arguments[1]) : std::nullopt};
    if (mode == "--permission-status")
        return PermissionStatusMode{};
    if (mode == "--permission-status-file") {
        if (arguments.size() < 2)
            return Refusal{statusFileUsage, 2};
        return PermissionStatusFileMode{arguments[1]};
    }
    return Refusal{notLaunchedByHost, 13};
}

} // namespace orvane::CommandLine
