// computer-use: starts the provider as a host does and runs one verb against it.
//
//   computer-use [--provider PATH] [--trace] VERB ...   (--trace: each request's trace after its answer)
//   computer-use [--provider PATH] handshake
//   computer-use [--provider PATH] call METHOD ['{"json":"params"}']
//   computer-use [--provider PATH] get-app-state --app NAME [--no-screenshot] [--screenshot-out FILE] ...
//   computer-use [--provider PATH] list-apps | list-windows --app NAME | desktop-state | capture-window ...
//   computer-use [--provider PATH] click | scroll | type-text | ... --app NAME [--element N] ...   (action_verbs.cpp)
//   computer-use [--provider PATH] mcp [--http HOST:PORT [--token-file FILE]] [--device-helper PATH]   (the MCP server, mcp/)
//   computer-use [--provider PATH] shell   (one command per line on standard input, one provider session)
//   computer-use [--provider PATH] launch-app | open-app | bring-to-front | kill-app --app NAME ...
//   computer-use [--provider PATH] raise-window --app NAME --title TEXT | restore-window --app NAME
//
// Usage errors (unknown verbs or options, missing values) exit with status 2; an error answer
// or a failed session exits with status 1.

#include "client/action_verbs.hpp"
#include "client/command_tokenizer.hpp"
#include "core/support/base64.hpp"
#include "mcp/mcp_command.hpp"
#include "client/provider_session.hpp"
#include "client/usage_error.hpp"
#include "client/trace_table.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using orvane::client::ProviderSession;
using orvane::client::ProviderSessionOptions;
using orvane::client::SessionFailure;
using orvane::client::UsageError;

// The state `computer-use shell` keeps between its commands.
struct Shell {
    std::unique_ptr<ProviderSession> session;
    // The id of the last observation of each application, by the --app text that named it.
    std::map<std::string, std::string> lastSnapshotIds;
    // Set once the session itself failed: the provider is gone and the shell ends.
    bool sessionFailed = false;
};

struct Invocation {
    ProviderSessionOptions options;
    std::string verb;
    std::vector<std::string> arguments;
    // Inside the shell: its session and memory; otherwise each verb starts a session of its own.
    Shell* shell = nullptr;
    // --trace: every request asks for its trace, which is shown after the verb's output.
    bool trace = false;
    // The trace of the verb's last answer, for runVerb to show, and whether the verb printed the
    // answer as JSON (then the trace is in it).
    mutable std::optional<nlohmann::json> lastTrace{};
    mutable bool printedJson = false;
};

std::string dumped(const nlohmann::json& value)
{
    return value.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Runs one request; the result, or absent after the failure or error answer was reported.
std::optional<nlohmann::json> requestResult(const Invocation& invocation, const std::string& method, const nlohmann::json& params)
{
    SessionFailure failure;
    std::unique_ptr<ProviderSession> ownSession;
    ProviderSession* session = invocation.shell ? invocation.shell->session.get() : nullptr;
    if (!session) {
        ownSession = ProviderSession::start(invocation.options, failure);
        if (!ownSession) {
            std::cerr << "computer-use: " << failure.message << "\n";
            return std::nullopt;
        }
        session = ownSession.get();
    }
    auto sent = params;
    if (invocation.trace && sent.is_object())
        sent["trace"] = true;
    auto answer = session->request(method, sent, failure);
    if (!answer) {
        std::cerr << "computer-use: " << failure.message << "\n";
        if (invocation.shell)
            invocation.shell->sessionFailed = true;
        return std::nullopt;
    }
    if (answer->value("ok", false)) {
        const auto& result = (*answer)["result"];
        if (invocation.trace && result.is_object() && result.contains("trace"))
            invocation.lastTrace = result["trace"];
        if (invocation.shell && params.contains("app") && params["app"].is_string() && result.contains("snapshot")
            && result["snapshot"].is_object() && result["snapshot"]["id"].is_string())
            invocation.shell->lastSnapshotIds[params["app"].get<std::string>()] = result["snapshot"]["id"].get<std::string>();
        return result;
    }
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
    invocation.printedJson = true;
    return 0;
}

// The options of a verb: a flag stands alone, a valued option takes the next argument. Read
// by hand for the reasons action_verbs.hpp gives for the action verbs.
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
    return static_cast<double>(orvane::client::ActionVerbs::wholeNumber(option, text));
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

// An answer's tree: the whole text, or with a difference ("--diff") only what changed.
std::string treeOrDifference(const nlohmann::json& snapshot)
{
    const auto& difference = snapshot.value("treeDiff", nlohmann::json());
    if (!difference.is_object() || difference.value("full", true))
        return snapshot.value("treeText", "");
    const auto text = difference.value("text", "");
    const auto since = difference.value("since", "");
    return text.empty() ? "(no change since " + since + ")" : "changes since " + since + ":\n" + text;
}

int getAppState(const Invocation& invocation)
{
    const std::string verb = "get-app-state";
    const auto options = parseOptions(verb, invocation.arguments,
        {{"--restore-window", "--no-screenshot", "--perception", "--diff", "--marks", "--json"},
            {"--app", "--window-id", "--window-index", "--screenshot-out", "--max-chars", "--tree-root"}});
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
    if (options.has("--diff"))
        params["treeDiff"] = true;
    if (options.has("--marks")) {
        if (options.has("--no-screenshot"))
            throw UsageError{"--marks draws on the screenshot: it cannot be used with --no-screenshot"};
        params["markElements"] = true;
    }
    if (auto maxChars = options.value("--max-chars"))
        params["maxTreeChars"] = wholeNumberOption("--max-chars", *maxChars);
    if (auto root = options.value("--tree-root"))
        params["treeRoot"] = wholeNumberOption("--tree-root", *root);

    const auto result = requestResult(invocation, "getAppState", params);
    if (!result)
        return 1;
    if (options.has("--json")) {
        std::cout << dumped(*result) << "\n";
    } else {
        const auto& snapshot = (*result)["snapshot"];
        const auto& window = snapshot["window"];
        std::cout << treeOrDifference(snapshot) << "\n\n";
        std::cout << "snapshot " << snapshot.value("id", "") << ": window " << numberText(window["id"]) << " \"" << window.value("title", "")
                  << "\" " << numberText(window["width"]) << "x" << numberText(window["height"]) << " at " << numberText(window["x"]) << ","
                  << numberText(window["y"]) << ", " << numberText(snapshot["elementCount"]) << " elements";
        const auto& truncation = snapshot["truncation"];
        if (truncation.is_object() && truncation.contains("unreadElements"))
            std::cout << "; incomplete: " << numberText(truncation["unreadElements"]) << " elements did not answer";
        else if (truncation.is_object() && truncation.value("truncated", false))
            std::cout << "; truncated at the rendering limits";
        std::cout << "\n";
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

// The window and query options find and wait-for share, as request parameters.
const std::set<std::string> queryValuedOptions
    = {"--app", "--window-id", "--window-index", "--role", "--name", "--value", "--text", "--limit"};

nlohmann::json windowParams(const Options& options, const std::string& verb)
{
    nlohmann::json params = {{"app", requiredOption(options, verb, "--app")}};
    if (auto windowId = options.value("--window-id"))
        params["windowId"] = wholeNumberOption("--window-id", *windowId);
    if (auto windowIndex = options.value("--window-index"))
        params["windowIndex"] = wholeNumberOption("--window-index", *windowIndex);
    return params;
}

nlohmann::json queryParams(const Options& options, const std::string& verb)
{
    auto params = windowParams(options, verb);
    for (const char* part : {"role", "name", "value", "text"}) {
        if (auto given = options.value(std::string("--") + part))
            params[part] = *given;
    }
    if (auto limit = options.value("--limit"))
        params["limit"] = wholeNumberOption("--limit", *limit);
    if (options.has("--exact"))
        params["match"] = "exact";
    return params;
}

void printMatches(const nlohmann::json& matches)
{
    for (const auto& match : matches)
        std::cout << match.value("line", "") << "\n";
}

int find(const Invocation& invocation)
{
    const std::string verb = "find";
    const auto options = parseOptions(verb, invocation.arguments, {{"--exact", "--latest", "--json"}, queryValuedOptions});
    auto params = queryParams(options, verb);
    if (options.has("--latest"))
        params["from"] = "latest";
    const auto result = requestResult(invocation, "find", params);
    if (!result)
        return 1;
    if (options.has("--json")) {
        std::cout << dumped(*result) << "\n";
        return 0;
    }
    printMatches((*result)["matches"]);
    const auto& snapshot = (*result)["snapshot"];
    std::cout << numberText((*result)["matchCount"]) << " matching of " << numberText(snapshot["elementCount"]) << " elements in snapshot "
              << snapshot.value("id", "") << " (window " << numberText(snapshot["window"]["id"]) << " \""
              << snapshot["window"].value("title", "") << "\"" << ((*result).value("fresh", true) ? "" : ", the latest observation") << ")";
    if ((*result).value("truncated", false))
        std::cout << "; " << numberText(static_cast<std::int64_t>((*result)["matches"].size())) << " shown (--limit)";
    std::cout << "\n";
    return 0;
}

int waitFor(const Invocation& invocation)
{
    const std::string verb = "wait-for";
    auto valued = queryValuedOptions;
    valued.insert({"--condition", "--expected-value", "--title", "--timeout-ms", "--stable-ms"});
    const auto options = parseOptions(verb, invocation.arguments, {{"--exact", "--screenshot", "--json"}, valued});
    const auto condition = requiredOption(options, verb, "--condition");
    const bool needsQuery = condition != "windowTitle" && condition != "stable";
    auto params = needsQuery ? queryParams(options, verb) : windowParams(options, verb);
    params["condition"] = condition;
    if (auto expected = options.value("--expected-value"))
        params["expectedValue"] = *expected;
    if (auto title = options.value("--title"))
        params["title"] = *title;
    if (auto timeout = options.value("--timeout-ms"))
        params["timeoutMs"] = wholeNumberOption("--timeout-ms", *timeout);
    if (auto stable = options.value("--stable-ms"))
        params["stableMs"] = wholeNumberOption("--stable-ms", *stable);
    params["includeScreenshot"] = options.has("--screenshot");
    const auto result = requestResult(invocation, "waitFor", params);
    if (!result)
        return 1;
    if (options.has("--json")) {
        std::cout << dumped(*result) << "\n";
        return 0;
    }
    const auto& summary = (*result)["waitFor"];
    std::cout << (*result)["snapshot"].value("treeText", "") << "\n\n";
    if (summary.contains("matches"))
        printMatches(summary["matches"]);
    std::cout << summary.value("condition", "") << " held after " << numberText(summary["elapsedMs"]) << " ms and "
              << numberText(summary["observations"]) << " observations; snapshot " << (*result)["snapshot"].value("id", "") << "\n";
    return 0;
}

int batch(const Invocation& invocation)
{
    const std::string verb = "batch";
    const auto options = parseOptions(verb, invocation.arguments,
        {{"--screenshot", "--diff", "--json"}, {"--app", "--window-id", "--window-index", "--steps"}});
    auto params = windowParams(options, verb);
    nlohmann::json steps;
    try {
        steps = nlohmann::json::parse(requiredOption(options, verb, "--steps"));
    } catch (const nlohmann::json::exception& error) {
        throw UsageError{"--steps is not valid JSON: " + std::string(error.what())};
    }
    params["steps"] = steps;
    params["includeScreenshot"] = options.has("--screenshot");
    if (options.has("--diff"))
        params["treeDiff"] = true;
    const auto result = requestResult(invocation, "batch", params);
    if (!result)
        return 1;
    if (options.has("--json")) {
        std::cout << dumped(*result) << "\n";
        return 0;
    }
    for (const auto& step : (*result)["steps"]) {
        std::cout << "step " << numberText(step["index"]) << " " << step.value("method", "") << ": ";
        if (step.value("ok", false))
            std::cout << orvane::client::ActionVerbs::outcomeSummary(step);
        else
            std::cout << step["error"].value("code", "") << ": " << step["error"].value("message", "") << "\n";
    }
    std::cout << "\n" << treeOrDifference((*result)["snapshot"]) << "\n\nsnapshot " << (*result)["snapshot"].value("id", "") << "\n";
    return (*result)["stoppedAt"].is_null() ? 0 : 1;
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

int zoom(const Invocation& invocation)
{
    const std::string verb = "zoom";
    const auto options = parseOptions(verb, invocation.arguments, {{}, {"--window-id", "--x", "--y", "--w", "--h", "--scale", "--out"}});
    nlohmann::json params = {{"windowId", wholeNumberOption("--window-id", requiredOption(options, verb, "--window-id"))}};
    for (const char* side : {"x", "y", "w", "h"}) {
        const auto option = std::string("--") + side;
        params[side] = orvane::client::ActionVerbs::number(option, requiredOption(options, verb, option));
    }
    if (auto scale = options.value("--scale"))
        params["scale"] = orvane::client::ActionVerbs::number("--scale", *scale);
    const auto out = requiredOption(options, verb, "--out");
    const auto result = requestResult(invocation, "zoom", params);
    if (!result || !writeBase64((*result)["data"], out, "image"))
        return 1;
    std::cout << "wrote " << numberText((*result)["width"]) << "x" << numberText((*result)["height"]) << " PNG of window "
              << numberText(params["windowId"]) << " to " << out << "\n";
    return 0;
}

// An action verb of the table: its request, then the outcome and the window after it.
int runAction(const Invocation& invocation, const orvane::client::ActionVerbs::ActionVerb& verb)
{
    namespace ActionVerbs = orvane::client::ActionVerbs;
    auto request = ActionVerbs::requestParameters(verb, invocation.arguments);
    if (invocation.shell) {
        const auto& remembered = invocation.shell->lastSnapshotIds;
        const auto found = remembered.find(request.params.value("app", ""));
        if (found != remembered.end())
            request.params = ActionVerbs::withRememberedSnapshot(std::move(request.params), found->second);
    }
    const auto result = requestResult(invocation, verb.method, request.params);
    if (!result)
        return 1;
    if (request.json) {
        std::cout << dumped(*result) << "\n";
        return 0;
    }
    std::cout << ActionVerbs::outcomeSummary(*result);
    if (const auto& snapshot = (*result)["snapshot"]; snapshot.is_object())
        std::cout << "\n" << treeOrDifference(snapshot) << "\n\nsnapshot " << snapshot.value("id", "") << "\n";
    return 0;
}

// The answer of an application or window method: one summary line, or the whole answer.
int printAppAnswer(const nlohmann::json& result, bool json)
{
    if (json) {
        std::cout << dumped(result) << "\n";
        return 0;
    }
    std::cout << result.value("app", "");
    if (result.contains("pid"))
        std::cout << " (pid " << numberText(result["pid"]) << ")";
    for (const auto* key : {"active", "focused", "terminated", "forced"}) {
        if (result.contains(key))
            std::cout << " " << key << "=" << (result[key].is_boolean() && result[key].get<bool>() ? "yes" : "no");
    }
    if (result.contains("effect")) {
        std::cout << ", effect " << result.value("effect", "");
        if (result.contains("effectDetail") && result["effectDetail"].contains("reason"))
            std::cout << " (" << result["effectDetail"].value("reason", "") << ")";
    }
    std::cout << "\n";
    return 0;
}

// launch-app and open-app: the same method parameters, launched in the background or not.
int launchApp(const Invocation& invocation, const std::string& method)
{
    const auto verb = invocation.verb;
    const auto options = parseOptions(verb, invocation.arguments, {{"--background", "--foreground", "--json"}, {"--app", "--url"}});
    nlohmann::json params = {{"app", requiredOption(options, verb, "--app")}};
    if (options.has("--background") && options.has("--foreground"))
        throw UsageError{"--background and --foreground exclude each other"};
    if (options.has("--background"))
        params["background"] = true;
    if (options.has("--foreground"))
        params["background"] = false;
    if (auto url = options.value("--url"))
        params["url"] = *url;
    const auto result = requestResult(invocation, method, params);
    return result ? printAppAnswer(*result, options.has("--json")) : 1;
}

int bringToFront(const Invocation& invocation)
{
    const std::string verb = "bring-to-front";
    const auto options = parseOptions(verb, invocation.arguments, {{"--json"}, {"--app", "--window-id"}});
    nlohmann::json params = {{"app", requiredOption(options, verb, "--app")}};
    if (auto windowId = options.value("--window-id"))
        params["windowId"] = wholeNumberOption("--window-id", *windowId);
    const auto result = requestResult(invocation, "bringToFront", params);
    return result ? printAppAnswer(*result, options.has("--json")) : 1;
}

int killApp(const Invocation& invocation)
{
    const std::string verb = "kill-app";
    const auto options = parseOptions(verb, invocation.arguments, {{"--force", "--json"}, {"--app"}});
    nlohmann::json params = {{"app", requiredOption(options, verb, "--app")}};
    if (options.has("--force"))
        params["force"] = true;
    const auto result = requestResult(invocation, "killApp", params);
    if (!result)
        return 1;
    printAppAnswer(*result, options.has("--json"));
    // A process that did not end is an answer, not an error, but a script wants to know.
    return result->value("ok", false) ? 0 : 1;
}

int raiseWindow(const Invocation& invocation)
{
    const std::string verb = "raise-window";
    const auto options = parseOptions(verb, invocation.arguments, {{}, {"--app", "--title"}});
    const auto result = requestResult(invocation, "raiseWindow",
        {{"app", requiredOption(options, verb, "--app")}, {"title", requiredOption(options, verb, "--title")}});
    if (!result)
        return 1;
    std::cout << "raised\n";
    return 0;
}

int restoreWindow(const Invocation& invocation)
{
    const auto options = parseOptions("restore-window", invocation.arguments, {{}, {"--app"}});
    const auto result = requestResult(invocation, "restoreWindow", {{"app", requiredOption(options, "restore-window", "--app")}});
    if (!result)
        return 1;
    std::cout << "restored\n";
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

int runShell(const Invocation& invocation);

const std::map<std::string, Verb>& verbs()
{
    static const std::map<std::string, Verb> table = {
        {"handshake",
            {"handshake", "show the provider's identity and capabilities", 0, 0,
                [](const Invocation& invocation) { return runRequest(invocation, "handshake", nlohmann::json::object()); }}},
        {"call",
            {"call METHOD ['{JSON PARAMS}']", "send any method with JSON parameters", 1, 2,
                [](const Invocation&
                        invocation) { return runRequest(invocation, invocation.arguments[0], paramsArgument(invocation.arguments, 1)); }}},
        {"get-app-state",
            {"get-app-state --app NAME [--window-id N] [--window-index N] [--restore-window] [--no-screenshot] [--perception] "
             "[--diff] [--max-chars N] [--tree-root N] [--marks] [--screenshot-out FILE] [--json]",
                "print an application window's accessibility tree; save its screenshot as PNG", 0, anyCount, getAppState}},
        {"list-apps", {"list-apps", "list the running applications", 0, 0, listApps}},
        {"find",
            {"find --app NAME [--window-id N] [--window-index N] [--role R] [--name N] [--value V] [--text T] [--exact] "
             "[--limit N] [--latest] [--json]",
                "print the elements of a window that match (case-insensitive; a part of the text unless --exact), from a "
                "fresh observation or with --latest the last one",
                0, anyCount, find}},
        {"batch",
            {"batch --app NAME [--window-id N] [--window-index N] --steps '[{\"method\":\"click\",\"params\":{...}}, ...]' "
             "[--screenshot] [--diff] [--json]",
                "run actions in order in one request, stopping at the first that fails; print each outcome and the "
                "window after them (exit 1 when a step failed)",
                0, anyCount, batch}},
        {"wait-for",
            {"wait-for --app NAME --condition appears|disappears|enabled|value|windowTitle|stable [query options of find] "
             "[--expected-value V] [--title T] [--timeout-ms N] [--stable-ms N] [--screenshot] [--json]",
                "observe a window until the condition holds (at most 30 s), then print that observation", 0, anyCount, waitFor}},
        {"list-windows", {"list-windows --app NAME [--json]", "list an application's windows", 0, anyCount, listWindows}},
        {"desktop-state",
            {"desktop-state [--screenshot-out FILE]", "show the screens, pointer and frontmost application", 0, anyCount, desktopState}},
        {"capture-window",
            {"capture-window --window-id N --out FILE [--format png|jpeg]", "save one window's image", 0, anyCount, captureWindow}},
        {"zoom",
            {"zoom --window-id N --x X --y Y --w W --h H [--scale S] --out FILE",
                "save a region of a window (window points) at full resolution, scaled up by S (1 to 8), as PNG", 0, anyCount, zoom}},
        {"mcp",
            {orvane::mcp::McpCommand::usage,
                "serve the tools as an MCP server on standard input/output (or Streamable HTTP on loopback with --http)", 0, anyCount,
                [](const Invocation& invocation) { return orvane::mcp::McpCommand::run(invocation.arguments, invocation.options); }}},
        {"shell", {"shell", "run commands read one per line from standard input in one provider session (below)", 0, 0, runShell}},
        {"launch-app",
            {"launch-app --app NAME|ID|PATH [--url URL] [--foreground] [--json]",
                "start an installed application without taking the focus (with --foreground, as open-app)", 0, anyCount,
                [](const Invocation& invocation) { return launchApp(invocation, "launchApp"); }}},
        {"open-app",
            {"open-app --app NAME|ID|PATH [--url URL] [--background] [--json]", "start an installed application and bring its window forward",
                0, anyCount, [](const Invocation& invocation) { return launchApp(invocation, "openApp"); }}},
        {"bring-to-front",
            {"bring-to-front --app NAME [--window-id N] [--json]", "activate an application and raise its window", 0, anyCount, bringToFront}},
        {"kill-app",
            {"kill-app --app NAME [--force] [--json]",
                "ask an application to quit (with --force, end it when it does not); exit 1 when it still runs", 0, anyCount, killApp}},
        {"raise-window",
            {"raise-window --app NAME --title TEXT", "raise the application's window whose title contains TEXT", 0, anyCount, raiseWindow}},
        {"restore-window", {"restore-window --app NAME", "bring an application and its window forward", 0, anyCount, restoreWindow}},
    };
    return table;
}

void printUsage(std::FILE* stream)
{
    std::fprintf(stream,
        "usage: computer-use [--provider PATH] [--trace] VERB [ARGUMENTS]\n\n"
        "--trace asks every request for its trace and prints it after the answer as a table of the request's\n"
        "phases, their times and the D-Bus calls sent during each (with --json, the answer keeps it under \"trace\").\n\n"
        "verbs:\n");
    for (const auto& [name, verb] : verbs())
        std::fprintf(stream, "  %s\n      %s\n", verb.usage, verb.summary);
    std::fprintf(stream,
        "\naction verbs (they print the delivery path, the effect and its verification, then the window's tree\n"
        "after the action; --json prints the whole answer):\n");
    for (const auto& verb : orvane::client::ActionVerbs::actionVerbs())
        std::fprintf(stream, "  %s\n      %s\n",
            orvane::client::ActionVerbs::usage(verb, orvane::client::ActionVerbs::UsageDetail::Short).c_str(), verb.summary.c_str());
    std::fprintf(stream, "\nTARGET OPTIONS: %s\n", orvane::client::ActionVerbs::targetOptionsUsage().c_str());
    std::fprintf(stream,
        "--element N is an index of the last get-app-state tree; --token TOKEN (\"s<8 hex>:<index>\") or\n"
        "--snapshot-id ID ties it to that observation and --expected-signature SIGNATURE to the element's signature;\n"
        "--allow-uncached accepts an element no cached observation holds. --x/--y are window-local points.\n"
        "--perception-bounds names a recognised text region of get-app-state --perception by its bounds.\n"
        "--delivery auto tries accessibility, then background events, then the foreground; --restore-window brings\n"
        "the window back first; --screenshot adds a screenshot to the answer; --no-overlay hides the agent cursor.\n"
        "\nshell: one command per line (any verb above with its options; 'single' and \"double\" quotes and backslash\n"
        "escapes as in sh; a line starting with # is a comment), all in one provider session. The shell remembers each\n"
        "application's last observation (get-app-state or an action's answer): an action naming --element,\n"
        "--from-element or --to-element without --snapshot-id or --token passes that observation's id for you.\n"
        "It ends at the end of its input or on exit or quit; its exit status is 1 when any command failed.\n");
}

// Runs one verb. A usage error of the verb's own options is reported with the verb's usage
// (status 2); an unknown verb or a wrong count of arguments throws UsageError.
int runVerb(const Invocation& invocation)
{
    std::string verbUsage;
    std::function<int()> run;
    if (auto verb = verbs().find(invocation.verb); verb != verbs().end()) {
        if (invocation.arguments.size() < verb->second.minArguments || invocation.arguments.size() > verb->second.maxArguments)
            throw UsageError{std::string("usage: computer-use ") + verb->second.usage};
        verbUsage = verb->second.usage;
        run = [&invocation, &verb] { return verb->second.run(invocation); };
    } else if (const auto* action = orvane::client::ActionVerbs::findVerb(invocation.verb)) {
        verbUsage = orvane::client::ActionVerbs::usage(*action, orvane::client::ActionVerbs::UsageDetail::Full);
        run = [&invocation, action] { return runAction(invocation, *action); };
    } else {
        throw UsageError{"unknown verb '" + invocation.verb + "'"};
    }
    try {
        const int status = run();
        // Output in JSON is the answer as it came, its "trace" included.
        const bool printedJson = invocation.printedJson
            || std::find(invocation.arguments.begin(), invocation.arguments.end(), "--json") != invocation.arguments.end();
        if (invocation.lastTrace && !printedJson)
            std::cout << "\n" << orvane::client::TraceTable::render(*invocation.lastTrace);
        invocation.lastTrace.reset();
        invocation.printedJson = false;
        return status;
    } catch (const UsageError& error) {
        std::fprintf(stderr, "computer-use: %s\nusage: computer-use %s\n", error.message.c_str(), verbUsage.c_str());
        return 2;
    }
}

int runShell(const Invocation& invocation)
{
    if (invocation.shell)
        throw UsageError{"the shell is already running"};
    Shell shell;
    SessionFailure failure;
    shell.session = ProviderSession::start(invocation.options, failure);
    if (!shell.session) {
        std::cerr << "computer-use: " << failure.message << "\n";
        return 1;
    }
    const bool interactive = isatty(STDIN_FILENO) == 1;
    bool anyFailed = false;
    std::string line;
    for (;;) {
        if (interactive)
            std::cout << "computer-use> " << std::flush;
        if (!std::getline(std::cin, line))
            break;
        const auto split = orvane::client::CommandTokenizer::split(line);
        if (split.error) {
            std::cerr << "computer-use: " << *split.error << "\n";
            anyFailed = true;
            continue;
        }
        if (split.words.empty())
            continue;
        const auto& verb = split.words.front();
        if (verb == "exit" || verb == "quit")
            break;
        if (verb == "help" || verb == "--help") {
            printUsage(stdout);
            continue;
        }
        Invocation command{invocation.options, verb, {split.words.begin() + 1, split.words.end()}, &shell, invocation.trace};
        int status = 1;
        try {
            status = runVerb(command);
        } catch (const UsageError& error) {
            std::cerr << "computer-use: " << error.message << " (help lists the verbs)\n";
        }
        anyFailed = anyFailed || status != 0;
        std::cout << std::flush;
        if (shell.sessionFailed) {
            std::cerr << "computer-use: the provider session ended\n";
            return 1;
        }
    }
    if (interactive)
        std::cout << "\n";
    return anyFailed ? 1 : 0;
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
        } else if (argument == "--trace") {
            invocation.trace = true;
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
        return runVerb(invocation);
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
