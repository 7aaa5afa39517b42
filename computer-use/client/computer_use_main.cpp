// computer-use: starts the provider as a host does and runs one verb against it.
//
//   computer-use [--provider PATH] handshake
//   computer-use [--provider PATH] call METHOD ['{"json":"params"}']

#include "provider_session.hpp"

#include <cstdio>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace {

using orvane::client::ProviderSession;
using orvane::client::ProviderSessionOptions;
using orvane::client::SessionFailure;

struct Invocation {
    ProviderSessionOptions options;
    std::string verb;
    std::vector<std::string> arguments;
};

// A usage error: message on standard error, exit status 2.
struct UsageError {
    std::string message;
};

// Runs one request and prints its result; exit status 1 for an error answer.
int runRequest(const Invocation& invocation, const std::string& method, const nlohmann::json& params)
{
    SessionFailure failure;
    auto session = ProviderSession::start(invocation.options, failure);
    if (!session) {
        std::cerr << "computer-use: " << failure.message << "\n";
        return 1;
    }
    auto answer = session->request(method, params, failure);
    if (!answer) {
        std::cerr << "computer-use: " << failure.message << "\n";
        return 1;
    }
    if (answer->value("ok", false)) {
        std::cout << (*answer)["result"].dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
        return 0;
    }
    const auto& error = (*answer)["error"];
    std::cerr << "computer-use: " << error.value("code", "error") << ": " << error.value("message", "") << "\n";
    if (error.contains("details"))
        std::cerr << error["details"].dump(2) << "\n";
    return 1;
}

nlohmann::json paramsArgument(const std::vector<std::string>& arguments, std::size_t index)
{
    if (index >= arguments.size())
        return nlohmann::json::object();
    nlohmann::json params;
    try {
        params = nlohmann::json::parse(arguments[index]);
    } catch (const nlohmann::json::exception& error) {
        throw UsageError{"the parameters are not valid JSON: " + std::string(error.what())};
    }
    if (!params.is_object())
        throw UsageError{"the parameters must be a JSON object, like '{\"app\":\"gnome-calculator\"}'"};
    return params;
}

struct Verb {
    const char* usage;
    const char* summary;
    std::size_t minArguments;
    std::size_t maxArguments;
    std::function<int(const Invocation&)> run;
};

const std::map<std::string, Verb>& verbs()
{
    static const std::map<std::string, Verb> table = {
        {"handshake",
            {"handshake", "show the provider's identity and capabilities", 0, 0,
                [](const Invocation& invocation) { return runRequest(invocation, "handshake", nlohmann::json::object()); }}},
        {"call",
            {"call METHOD ['{JSON PARAMS}']", "send any method with JSON parameters", 1, 2,
                [](const Invocation& invocation) {
                    return runRequest(invocation, invocation.arguments[0], paramsArgument(invocation.arguments, 1));
                }}},
    };
    return table;
}

void printUsage(std::FILE* stream)
{
    std::fprintf(stream, "usage: computer-use [--provider PATH] VERB [ARGUMENTS]\n\nverbs:\n");
    for (const auto& [name, verb] : verbs())
        std::fprintf(stream, "  %-40s %s\n", verb.usage, verb.summary);
}

Invocation parseInvocation(int argc, char** argv)
{
    Invocation invocation;
    int index = 1;
    for (; index < argc; ++index) {
        const std::string argument = argv[index];
        if (argument == "--provider") {
            if (index + 1 >= argc)
                throw UsageError{"--provider needs the path of the provider program"};
            invocation.options.providerPath = argv[++index];
        } else if (argument.rfind("--", 0) == 0 && argument != "--help") {
            throw UsageError{"unknown option " + argument};
        } else {
            break;
        }
    }
    if (index >= argc)
        throw UsageError{""};
    invocation.verb = argv[index];
    invocation.arguments.assign(argv + index + 1, argv + argc);
    return invocation;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        const Invocation invocation = parseInvocation(argc, argv);
        if (invocation.verb == "--help" || invocation.verb == "help") {
            printUsage(stdout);
            return 0;
        }
        auto verb = verbs().find(invocation.verb);
        if (verb == verbs().end())
            throw UsageError{"unknown verb '" + invocation.verb + "'"};
        if (invocation.arguments.size() < verb->second.minArguments
            || invocation.arguments.size() > verb->second.maxArguments)
            throw UsageError{std::string("usage: computer-use ") + verb->second.usage};
        return verb->second.run(invocation);
    } catch (const UsageError& error) {
        if (!error.message.empty())
            std::fprintf(stderr, "computer-use: %s\n", error.message.c_str());
        printUsage(stderr);
        return 2;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "computer-use: %s\n", error.what());
        return 1;
    }
}
