#include "mcp_command.hpp"

#include "client/usage_error.hpp"
#include "device_helper_caller.hpp"
#include "http_access_policy.hpp"
#include "http_token_file.hpp"
#include "http_transport.hpp"
#include "mcp_tool_table.hpp"
#include "provider_tool_caller.hpp"
#include "stdio_transport.hpp"

#include <csignal>
#include <pthread.h>
#include <thread>
#include <cstdio>
#include <fcntl.h>
#include <iostream>
#include <unistd.h>

namespace orvane::mcp::McpCommand {

namespace {

using client::UsageError;

struct Options {
    std::string http; // HOST:PORT, empty for stdio
    std::string tokenFile;
    std::string deviceHelper; // empty: the helper beside this program
    bool toolsMarkdown = false;
};

Options parsed(const std::vector<std::string>& arguments)
{
    Options options;
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        const auto& argument = arguments[index];
        const auto value = [&]() -> std::string {
            if (index + 1 >= arguments.size())
                throw UsageError{argument + " needs a value"};
            return arguments[++index];
        };
        if (argument == "--http")
            options.http = value();
        else if (argument == "--token-file")
            options.tokenFile = value();
        else if (argument == "--device-helper")
            options.deviceHelper = value();
        else if (argument == "--tools-markdown")
            options.toolsMarkdown = true;
        else
            throw UsageError{"unknown option " + argument + " for mcp"};
    }
    if (!options.tokenFile.empty() && options.http.empty())
        throw UsageError{"--token-file goes with --http"};
    return options;
}

// The protocol's descriptor: standard output as it was. Descriptor 1 itself then points at
// standard error, so that nothing else this process or its children print (the provider's
// diagnostics, a library's warning) can reach the client between two messages.
int takeStandardOutput()
{
    std::fflush(stdout);
    const int protocol = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (protocol < 0)
        return STDOUT_FILENO;
    dup2(STDERR_FILENO, STDOUT_FILENO);
    return protocol;
}

int runHttp(const Options& command, ProviderToolCaller& caller, DeviceHelperCaller& deviceCaller)
{
    const auto address = HttpAccessPolicy::listenAddress(command.http);
    if (!address)
        throw UsageError{"--http takes a loopback address and a port, such as 127.0.0.1:8808 (port 0 picks one), not '" + command.http + "'"};
    std::string failure;
    auto token = command.tokenFile.empty() ? HttpTokenFile::generate(failure) : HttpTokenFile::read(command.tokenFile, failure);
    if (!token) {
        std::cerr << "computer-use mcp: " << failure << "\n";
        return 1;
    }
    // SIGINT and SIGTERM end the server through one waiting thread; every other thread
    // (cpp-httplib's workers included) inherits the blocked mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    int status = 0;
    {
        HttpTransport transport(caller, token->token, &deviceCaller);
        const int port = transport.bind(address->host, address->port);
        if (port < 0) {
            std::cerr << "computer-use mcp: cannot listen on " << command.http << "\n";
            HttpTokenFile::removeGenerated(*token);
            return 1;
        }
        const std::string host = address->host.find(':') != std::string::npos ? "[" + address->host + "]" : address->host;
        std::cerr << "computer-use mcp: serving http://" << host << ":" << port << "/mcp; bearer token in " << token->path << std::endl;
        std::thread stopper([&] {
            int signal = 0;
            sigwait(&stopSignals, &signal);
            transport.stop();
        });
        if (!transport.serve())
            status = 1;
        // Wake the stopper when serving ended for another reason: its sigwait takes the signal,
        // which ends nothing.
        pthread_kill(stopper.native_handle(), SIGTERM); // NOLINT(bugprone-bad-signal-to-kill-thread)
        stopper.join();
    }
    caller.endProvider();
    deviceCaller.endHelper();
    HttpTokenFile::removeGenerated(*token);
    return status;
}

} // namespace

int run(const std::vector<std::string>& arguments, const client::ProviderSessionOptions& options)
{
    const Options command = parsed(arguments);
    if (command.toolsMarkdown) {
        std::cout << McpToolTable::markdown();
        return 0;
    }
    // A client that goes away must not end this process in the middle of a write.
    std::signal(SIGPIPE, SIG_IGN);
    ProviderToolCaller caller(options);
    // Started at the first device tool call.
    DeviceHelperCaller deviceCaller(command.deviceHelper);
    if (!command.http.empty())
        return runHttp(command, caller, deviceCaller);
    const int output = takeStandardOutput();
    McpServer server(caller, &deviceCaller);
    StdioTransport transport(server, STDIN_FILENO, output);
    const int status = transport.run();
    caller.endProvider();
    deviceCaller.endHelper();
    if (output != STDOUT_FILENO)
        close(output);
    return status;
}

} // namespace orvane::mcp::McpCommand
