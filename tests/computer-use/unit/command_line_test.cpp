#include "core/protocol/command_line.hpp"

#include <gtest/gtest.h>
#include <map>

namespace orvane {
namespace {

const std::map<std::string, std::string> files = {
    {"/good", "tok-123\n"},
    {"/spaced", " \t tok \r\n\n"},
    {"/blank", " \n\t\r\n"},
    {"/empty", ""},
    {"/unicode-space", "\xe2\x80\x83tok\xc2\xa0"},
    {"/not-utf8", "tok\xff"},
};

std::optional<std::string> readFile(const std::string& path)
{
    auto file = files.find(path);
    if (file == files.end())
        return std::nullopt;
    return file->second;
}

std::string describe(const CommandLine::Mode& mode)
{
    struct Visitor {
        std::string operator()(const CommandLine::AgentMode& agent) const { return "agent " + agent.socketPath + " [" + agent.token + "]"; }
        std::string operator()(const CommandLine::PermissionWindowMode& window) const
        {
            if (!window.initialPermission)
                return "window general";
            return *window.initialPermission == PermissionKind::accessibility ? "window accessibility" : "window screenshots";
        }
        std::string operator()(const CommandLine::PermissionStatusMode&) const { return "status"; }
        std::string operator()(const CommandLine::PermissionStatusFileMode& file) const { return "status-file " + file.path; }
        std::string operator()(const CommandLine::Refusal& refusal) const
        {
            return "exit " + std::to_string(refusal.exitCode) + ": " + refusal.message;
        }
    };
    return std::visit(Visitor{}, mode);
}

TEST(CommandLineTest, ModesMessagesAndExitCodes)
{
    const std::string refused = "exit 13: Orvane Computer Use provider must be launched by Orvane in app-agent mode.\n";
    const std::string agentUsage = "exit 2: usage: orvane-computer-use-macos --agent <socket-path> --token-file <token-path>\n";
    const std::string tokenRequired = "exit 2: orvane-computer-use-macos --agent requires a non-empty --token-file\n";
    struct Case {
        std::vector<std::string> arguments;
        std::string expected;
    };
    const Case cases[] = {
        {{}, refused},
        {{"--agnet"}, refused},
        {{"--AGENT", "/s"}, refused},
        {{"--agent"}, agentUsage},
        {{"--agent", "/s"}, tokenRequired},
        {{"--agent", "/s", "--token-file"}, tokenRequired},
        {{"--agent", "/s", "--token-file", "/missing"}, tokenRequired},
        {{"--agent", "/s", "--token-file", "/blank"}, tokenRequired},
        {{"--agent", "/s", "--token-file", "/empty"}, tokenRequired},
        {{"--agent", "/s", "--token-file", "/not-utf8"}, tokenRequired},
        {{"--agent", "/s", "--token-file", "/empty", "--token-file", "/good"}, tokenRequired},
        {{"--agent", "/s", "--token-file", "/good"}, "agent /s [tok-123]"},
        {{"--agent", "/s", "--token-file", "/spaced"}, "agent /s [tok]"},
        {{"--agent", "/s", "--token-file", "/unicode-space"}, "agent /s [tok]"},
        {{"--agent", "--token-file", "/good"}, "agent --token-file [tok-123]"},
        {{"--agent", "/s", "extra", "--token-file", "/good", "--token-file", "/blank"}, "agent /s [tok-123]"},
        {{"--permissions", "accessibility"}, "window general"},
        {{"--permission"}, "window general"},
        {{"--permission", "accessibility"}, "window accessibility"},
        {{"--permission", "screenshots"}, "window screenshots"},
        {{"--permission", "screen"}, "window screenshots"},
        {{"--permission", "screen-recording"}, "window screenshots"},
        {{"--permission", "Accessibility"}, "window general"},
        {{"--permission-status", "whatever"}, "status"},
        {{"--permission-status-file"}, "exit 2: usage: orvane-computer-use-macos --permission-status-file <path>\n"},
        {{"--permission-status-file", "/tmp/out.json"}, "status-file /tmp/out.json"},
    };
    for (const auto& testCase : cases) {
        std::string joined;
        for (const auto& argument : testCase.arguments)
            joined += argument + " ";
        EXPECT_EQ(describe(CommandLine::parse(testCase.arguments, readFile)), testCase.expected) << joined;
    }
}

} // namespace
} // namespace orvane
