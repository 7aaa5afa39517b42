// computer-use: starts the provider as a host does and runs one verb against it.
//
//   computer-use [--provider PATH] handshake
//   computer-use [--provider PATH] call METHOD ['{"json":"params"}']
//   computer-use [--provider PATH] get-app-state --app NAME [--no-screenshot] [--screenshot-out FILE] ...
//   computer-use [--provider PATH] list-apps | list-windows --app NAME | desktop-state | capture-window ...
//
// Usage errors (unknown verbs or options, missing values) exit with status 2; an error answer
// or a failed session exits with status 1.

#include "core/base64.hpp"
#include "provider_session.hpp"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <set>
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

std::string dumped(const nlohmann::json& value)
{
    return value.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Runs one request; the result, or absent after the failure or error answer was reported.
std::optional<nlohmann::json> requestResult(const Invocation& invocation, const std::string& method, const nlohmann::json& params)
{
    SessionFailure failure;
    auto session = ProviderSession::start(invocation.options, failure);
    if (!session) {
        std::cerr << "computer-use: " << failure.message << "\n";
        return std::nullopt;
    }
    auto answer = session->request(method, params, failure);
    if (!answer) {
        std::cerr << "computer-use: " << failure.message << "\n";
        return std::nullopt;
    }
    if (answer->value("ok", false))
        return (*answer)["result"];
    const auto& error = (*answer)["error"];
    std::cerr << "computer-use: " << error.value("code", "error") << ": " << error.value("message", "") << "\n";
    if (error.contains("details"))
        std::cerr << dumped(error["details"]) << "\n";
    return std::nullopt;
}

// Runs one request and prints its result; exit status 1 for an error answer.
int runRequest(const Invocation& invocation, const std::string& method, const nlohmann::json& params)
{
    const auto result = requestResult(invocation, method, params);
    if (!result)
        return 1;
    std::cout << dumped(*result) << "\n";
    return 0;
}

// The options of a verb: a flag stands alone, a valued option takes the next argument.
struct OptionSpec {
    std::set<std::string> flags;
    std::set<std::string> valued;
};

struct Options {
    std::set<std::string> flags;
    std::map<std::string, std::string> values;

    bool has(const std::string& flag) const { return flags.contains(flag); }
    std::optional<std::string> value(const std::string& option) const
    {
        auto found = values.find(option);
        return found == values.end() ? std::nullopt : std::optional(found->second);
    }
};

Options parseOptions(const std::string& verb, const std::vector<std::string>& arguments, const OptionSpec& spec)
{
    Options options;
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        const auto& argument = arguments[index];
        if (spec.flags.contains(argument)) {
            options.flags.insert(argument);
        } else if (spec.valued.contains(argument)) {
            if (index + 1 >= arguments.size())
                throw UsageError{argument + " needs a value"};
            options.values[argument] = arguments[++index];
        } else if (argument.rfind("--", 0) == 0) {
            throw UsageError{"unknown option " + argument + " for " + verb};
        } else {
            throw UsageError{"unexpected argument '" + argument + "' for " + verb};
        }
    }
    return options;
}

std::string requiredOption(const Options& options, const std::string& verb, const std::string& option)
{
    auto value = options.value(option);
    if (!value || value->empty())
        throw UsageError{verb + " needs " + option};
    return *value;
}

// A whole non-negative number, as the window options take.
double wholeNumberOption(const std::string& option, const std::string& text)
{
    std::size_t used = 0;
    unsigned long long number = 0;
    try {
        number = std::stoull(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used == 0 || used != text.size() || text.front() == '-' || number > 0xFFFFFFFFULL)
        throw UsageError{option + " needs a whole number, not '" + text + "'"};
    return static_cast<double>(number);
}

bool writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    file.close();
    if (!file) {
        std::cerr << "computer-use: cannot write " << path << "\n";
        return false;
    }
    return true;
}

// Decodes Base64 text from an answer and writes it to `path`.
bool writeBase64(const nlohmann::json& text, const std::string& path, const std::string& what)
{
    if (!text.is_string()) {
        std::cerr << "computer-use: the answer has no " << what << "\n";
        return false;
    }
    const auto bytes = orvane::Base64::decode(text.get<std::string>());
    if (!bytes) {
        std::cerr << "computer-use: the " << what << " is not valid Base64\n";
        return false;
    }
    return writeFile(path, *bytes);
}

std::string numberText(const nlohmann::json& value)
{
    if (value.is_number_integer())
        return std::to_string(value.get<std::int64_t>());
    if (value.is_number()) {
        char text[32];
        std::snprintf(text, sizeof text, "%.3g", value.get<double>());
        return text;
    }
    return value.is_null() ? "-" : value.dump();
}

int getAppState(const Invocation& invocation)
{
    const std::string verb = "get-app-state";
    const auto options = parseOptions(verb, invocation.arguments,
        {{"--restore-window", "--no-screenshot", "--perception", "--json"}, {"--app", "--window-id", "--window-index", "--screenshot-out"}});
    nlohmann::json params = {{"app", requiredOption(options, verb, "--app")}};
    if (auto windowId = options.value("--window-id"))
        params["windowId"] = wholeNumberOption("--window-id", *windowId);
    if (auto windowIndex = options.value("--window-index"))
        params["windowIndex"] = wholeNumberOption("--window-index", *windowIndex);
    if (options.has("--restore-window"))
        params["restoreWindow"] = true;
    const auto screenshotOut = options.value("--screenshot-out");
    if (options.has("--no-screenshot")) {
        if (screenshotOut)
            throw UsageError{"--screenshot-out cannot be used with --no-screenshot"};
        params["noScreenshot"] = true;
    }
    if (options.has("--perception"))
        params["includePerception"] = true;

    const auto result = requestResult(invocation, "getAppState", params);
    if (!result)
        return 1;
    if (options.has("--json")) {
        std::cout << dumped(*result) << "\n";
    } else {
        const auto& snapshot = (*result)["snapshot"];
        const auto& window = snapshot["window"];
        std::cout << snapshot.value("treeText", "") << "\n\n";
        std::cout << "snapshot " << snapshot.value("id", "") << ": window " << numberText(window["id"]) << " \""
                  << window.value("title", "") << "\" " << numberText(window["width"]) << "x" << numberText(window["height"]) << " at "
                  << numberText(window["x"]) << "," << numberText(window["y"]) << ", " << numberText(snapshot["elementCount"])
                  << " elements\n";
        const auto& status = (*result)["screenshotStatus"];
        const auto& screenshot = (*result)["screenshot"];
        std::cout << "screenshot: " << status.value("state", "unknown");
        if (screenshot.is_object())
            std::cout << " " << numberText(screenshot["width"]) << "x" << numberText(screenshot["height"]) << " PNG, scale "
                      << numberText(screenshot["scale"]);
        if (status.contains("message"))
            std::cout << " (" << status.value("message", "") << ")";
        std::cout << "\n";
        if (result->contains("perception")) {
            const auto& perception = (*result)["perception"];
            std::cout << "perception: " << perception.value("status", "") << ", " << numberText(perception["regionCount"]) << " regions";
            if (perception.contains("reason"))
                std::cout << " (" << perception.value("reason", "") << ")";
            std::cout << "\n";
        }
    }
    if (screenshotOut) {
        if (!writeBase64((*result)["screenshot"]["data"], *screenshotOut, "screenshot"))
            return 1;
        std::cerr << "computer-use: wrote the screenshot to " << *screenshotOut << "\n";
    }
    return 0;
}

int listApps(const Invocation& invocation)
{
    parseOptions("list-apps", invocation.arguments, {});
    const auto result = requestResult(invocation, "listApps", nlohmann::json::object());
    if (!result)
        return 1;
    for (const auto& app : (*result)["apps"]) {
        std::cout << numberText(app["pid"]) << "\t" << app.value("name", "");
        if (app["bundleId"].is_string())
            std::cout << "\t" << app["bundleId"].get<std::string>();
        std::cout << "\n";
    }
    return 0;
}

int listWindows(const Invocation& invocation)
{
    const auto options = parseOptions("list-windows", invocation.arguments, {{"--json"}, {"--app"}});
    const auto result = requestResult(invocation, "listWindows", {{"app", requiredOption(options, "list-windows", "--app")}});
    if (!result)
        return 1;
    if (options.has("--json")) {
        std::cout << dumped(*result) << "\n";
        return 0;
    }
    for (const auto& window : (*result)["windows"]) {
        std::cout << "#" << numberText(window["index"]) << "\tid " << numberText(window["id"]) << "\t" << numberText(window["width"]) << "x"
                  << numberText(window["height"]) << " at " << numberText(window["x"]) << "," << numberText(window["y"]);
        if (window.value("isMinimized", false))
            std::cout << " minimized";
        if (window.value("isOffscreen", false))
            std::cout << " offscreen";
        std::cout << "\t\"" << window.value("title", "") << "\"\n";
    }
    return 0;
}

int desktopState(const Invocation& invocation)
{
    const auto options = parseOptions("desktop-state", invocation.arguments, {{}, {"--screenshot-out"}});
    const auto screenshotOut = options.value("--screenshot-out");
    nlohmann::json params = nlohmann::json::object();
    if (screenshotOut)
        params["includeScreenshot"] = true;
    auto result = requestResult(invocation, "desktopState", params);
    if (!result)
        return 1;
    if (screenshotOut && !writeBase64((*result)["screenshotPngBase64"], *screenshotOut, "screenshot"))
        return 1;
    // The image went to the file; the printed state stays readable.
    if (screenshotOut && (*result)["screenshotPngBase64"].is_string())
        (*result)["screenshotPngBase64"] = "(written to " + *screenshotOut + ")";
    std::cout << dumped(*result) << "\n";
    return 0;
}

int captureWindow(const Invocation& invocation)
{
    const std::string verb = "capture-window";
    const auto options = parseOptions(verb, invocation.arguments, {{}, {"--window-id", "--format", "--out"}});
    const auto format = options.value("--format").value_or("png");
    if (format != "png" && format != "jpeg")
        throw UsageError{"--format is png or jpeg, not '" + format + "'"};
    const auto windowId = wholeNumberOption("--window-id", requiredOption(options, verb, "--window-id"));
    const auto out = requiredOption(options, verb, "--out");
    const auto result = requestResult(invocation, format == "png" ? "captureWindowPng" : "captureWindowJpeg", {{"windowId", windowId}});
    if (!result || !writeBase64((*result)["data"], out, "image"))
        return 1;
    std::cout << "wrote window " << numberText(nlohmann::json(windowId)) << " as " << format << " to " << out << "\n";
    return 0;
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

constexpr std::size_t anyCount = static_cast<std::size_t>(-1);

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
        {"get-app-state",
            {"get-app-state --app NAME [--window-id N] [--window-index N] [--restore-window] [--no-screenshot] [--perception] "
             "[--screenshot-out FILE] [--json]",
                "print an application window's accessibility tree; save its screenshot as PNG", 0, anyCount, getAppState}},
        {"list-apps", {"list-apps", "list the running applications", 0, 0, listApps}},
        {"list-windows", {"list-windows --app NAME [--json]", "list an application's windows", 0, anyCount, listWindows}},
        {"desktop-state", {"desktop-state [--screenshot-out FILE]", "show the screens, pointer and frontmost application", 0, anyCount,
                              desktopState}},
        {"capture-window", {"capture-window --window-id N --out FILE [--format png|jpeg]", "save one window's image", 0, anyCount,
                               captureWindow}},
    };
    return table;
}

void printUsage(std::FILE* stream)
{
    std::fprintf(stream, "usage: computer-use [--provider PATH] VERB [ARGUMENTS]\n\nverbs:\n");
    for (const auto& [name, verb] : verbs())
        std::fprintf(stream, "  %s\n      %s\n", verb.usage, verb.summary);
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
        try {
            return verb->second.run(invocation);
        } catch (const UsageError& error) {
            // A verb's own usage error shows that verb's usage only.
            std::fprintf(stderr, "computer-use: %s\nusage: computer-use %s\n", error.message.c_str(), verb->second.usage);
            return 2;
        }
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
