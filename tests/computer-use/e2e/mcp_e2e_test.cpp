// `computer-use mcp` end to end on a private headless desktop with real applications: the MCP
// Inspector's command-line client lists the tools and presses a gnome-calculator button, and the
// official MCP TypeScript SDK drives a multi-step task in mousepad over stdio and over Streamable
// HTTP, after which the test reads the saved file on disk, and uses find_elements, a tree diff,
// wait_for, batch_actions and zoom_window on it (both clients from npm, installed by ./run setup
// into tests/mcp);
// then raw JSON-RPC lines that a broken client could send get their errors, the provider is
// killed under the server and the next call starts a new one, a cancelled wait_for is never
// answered while the session goes on, and closing standard input ends the server and its provider.

#include "support/desktop_suite.hpp"
#include "support/eventually.hpp"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>
#include <sys/wait.h>

namespace orvane {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::eventually;

constexpr auto nodeScriptBound = 180000ms;
// An answer of the MCP server is the provider's answer passed on.
constexpr auto answerBound = testing::E2EBounds::providerAnswerBound;
constexpr auto savedBound = testing::E2EBounds::effectBound;
constexpr auto exitBound = testing::E2EBounds::processEndBound;
// Well below the 30 s a cancelled wait would otherwise hold the provider.
constexpr auto cancelledWaitAnswerBound = 15000ms;
constexpr const char* editorTitle = "mcp-notes.txt";
constexpr const char* calculatorTitle = "Calculator";
constexpr const char* sentence = "The quick brown fox";

std::string fileText(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

class McpE2ETest : public testing::DesktopSuite<McpE2ETest> {
protected:
    static void SetUpTestSuite()
    {
        adoptOrphans();
        if (!std::filesystem::exists(std::string(ORVANE_MCP_CLIENTS_DIR) + "/node_modules/@modelcontextprotocol/sdk")) {
            fail("the MCP clients are not installed in " ORVANE_MCP_CLIENTS_DIR ": run ./run setup");
            return;
        }
        if (!startDesktop())
            return;
        notes_ = testing::ApplicationCatalogue::writeDocument(*desktop_, editorTitle, sentence);
        launchApplications({testing::ApplicationCatalogue::mousepad(notes_), testing::ApplicationCatalogue::calculator()});
    }

    static std::string editorApp() { return "pid:" + std::to_string(pidOf(editorTitle)); }

    // The SDK's task on one transport; its JSON report, or what it printed when it failed.
    static json runSdkTask(const std::string& transport, const std::string& typed, const std::string& pasted)
    {
        const auto result
            = desktop_->run({"node", std::string(ORVANE_MCP_CLIENTS_DIR) + "/sdk_editor_task.mjs", "--client", testing::builtClientPath(),
                                "--app", editorApp(), "--transport", transport, "--typed", typed, "--pasted", pasted},
                nodeScriptBound);
        auto report = json::parse(result.output.substr(0, result.output.find('\n')), nullptr, false);
        EXPECT_EQ(result.exitCode, 0) << result.output << result.errorOutput;
        return report.is_discarded() ? json{{"output", result.output}} : report;
    }

    // One call of the Inspector's command-line client, which starts `computer-use mcp` for it;
    // the JSON it printed, or null.
    static json inspect(const std::vector<std::string>& arguments)
    {
        std::vector<std::string> argv
            = {std::string(ORVANE_MCP_CLIENTS_DIR) + "/node_modules/.bin/mcp-inspector", "--cli", testing::builtClientPath(), "mcp"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        const auto result = desktop_->run(argv, nodeScriptBound);
        EXPECT_EQ(result.exitCode, 0) << result.output << result.errorOutput;
        const auto start = result.output.find('{');
        auto answer = start == std::string::npos ? json() : json::parse(result.output.substr(start), nullptr, false);
        return answer.is_discarded() ? json() : answer;
    }

    static inline std::string notes_;
};

TEST_F(McpE2ETest, TheInspectorClientPressesACalculatorButtonAndReadsTheDisplay)
{
    const auto listed = inspect({"--method", "tools/list"});
    EXPECT_EQ(listed["tools"].size(), 33u) << listed.dump().substr(0, 300);
    const auto app = "pid:" + std::to_string(pidOf(calculatorTitle));
    const auto state = inspect({"--method", "tools/call", "--tool-name", "get_app_state", "--tool-arg", "app=" + app});
    ASSERT_EQ(state.value("isError", true), false) << state.dump().substr(0, 300);
    std::optional<int> seven;
    for (const auto& element : state["structuredContent"]["elements"]) {
        // GTK 4 names the calculator's buttons twice ("7 7").
        if (element.value("role", "") == "button" && element.value("name", "").rfind("7", 0) == 0)
            seven = element["index"].get<int>();
    }
    ASSERT_TRUE(seven) << state["content"][0].value("text", "");
    // Each Inspector call is a session of its own, so the index is taken without a cached observation.
    const auto clicked = inspect({"--method", "tools/call", "--tool-name", "click", "--tool-arg", "app=" + app, "--tool-arg",
        "elementIndex=" + std::to_string(*seven), "--tool-arg", "allowUncached=true"});
    ASSERT_EQ(clicked.value("isError", true), false) << clicked.dump().substr(0, 300);
    EXPECT_EQ(clicked["structuredContent"]["action"]["effect"], "confirmed");
    const std::string text = clicked["content"][0].value("text", "");
    EXPECT_NE(text.find("text entry area (settable) 7,"), std::string::npos) << text;
}

TEST_F(McpE2ETest, TheSdkTypesSelectsPastesAndSavesOverBothTransports)
{
    const auto stdio = runSdkTask("stdio", "alpha", "bravo");
    EXPECT_EQ(stdio.value("tools", 0), 33) << stdio.dump();
    EXPECT_GT(stdio.value("screenshotBytes", 0), 1000) << stdio.dump();
    std::string saved;
    EXPECT_TRUE(eventually(savedBound, [&] { return (saved = fileText(notes_)) == std::string(sentence) + " bravo"; })) << saved;

    const auto http = runSdkTask("http", "charlie", "delta");
    EXPECT_EQ(http["refusals"], (json{{"noToken", 401}, {"foreignOrigin", 403}})) << http.dump();
    // The paste was read back in the editor's text on both transports.
    for (const auto& report : {stdio, http}) {
        for (const auto& step : report.value("steps", json::array())) {
            if (step["name"] == "paste_text" || step["name"] == "type_text") {
                EXPECT_EQ(step["effect"], "confirmed") << report.dump();
            }
        }
    }
    EXPECT_TRUE(eventually(savedBound, [&] { return (saved = fileText(notes_)) == std::string(sentence) + " bravo delta"; })) << saved;
    // The smaller observations after the save: a batch stopped at its failing second step, a
    // zoomed region twice the size asked for, and answers smaller than the first full one.
    for (const auto& report : {stdio, http}) {
        EXPECT_EQ(report["batch"], (json{{"completed", 1}, {"stoppedAt", 1}})) << report.dump();
        EXPECT_GE(report["zoom"].value("width", 0), 200) << report.dump();
        EXPECT_LT(report.value("diffChars", 1 << 30), report.value("fullChars", 0)) << report.dump();
        EXPECT_LT(report.value("findChars", 1 << 30), report.value("fullChars", 0)) << report.dump();
    }
}

// Raw lines on the server's standard input, each answered before the next is sent.
class RawMcpSession {
public:
    explicit RawMcpSession(const std::vector<std::string>& environment)
    {
        testing::ChildOptions options;
        options.environment = environment;
        options.pipeInput = true;
        options.pipeOutput = true;
        std::string error;
        process_ = testing::ChildProcess::spawn({testing::builtClientPath(), "mcp"}, options, error);
        EXPECT_TRUE(process_) << error;
    }

    json exchange(const std::string& line, std::chrono::milliseconds bound = answerBound)
    {
        if (!process_ || !process_->writeInput(line + "\n"))
            return json();
        // The bound is for the answer: notifications coming meanwhile do not extend it.
        const auto deadline = std::chrono::steady_clock::now() + bound;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            const auto answer = left.count() > 0 ? process_->readOutputLine(left) : std::nullopt;
            if (!answer)
                return json();
            auto message = json::parse(*answer, nullptr, false);
            EXPECT_FALSE(message.is_discarded()) << "not JSON-RPC on standard output: " << *answer;
            if (!message.contains("method")) // notifications are not the answer
                return message;
        }
    }

    // The next message the server writes, answer or notification.
    json next()
    {
        const auto line = process_ ? process_->readOutputLine(answerBound) : std::nullopt;
        return line ? json::parse(*line, nullptr, false) : json();
    }

    // A notification: no answer comes.
    bool notify(const std::string& line) { return process_ && process_->writeInput(line + "\n"); }

    json call(int id, const std::string& tool, const json& arguments, std::chrono::milliseconds bound = answerBound)
    {
        return exchange(
            json{{"jsonrpc", "2.0"}, {"id", id}, {"method", "tools/call"}, {"params", {{"name", tool}, {"arguments", arguments}}}}.dump(),
            bound);
    }

    testing::ChildProcess& process() { return *process_; }

private:
    std::unique_ptr<testing::ChildProcess> process_;
};

std::string resultText(const json& answer)
{
    return answer["result"]["content"][0].value("text", "");
}

TEST_F(McpE2ETest, BadInputGetsTheRightErrorsAndAKilledProviderIsStartedAgain)
{
    const std::string marker = "ORVANE_MCP_E2E_SESSION=" + std::to_string(getpid());
    auto environment = desktop_->environment();
    environment.push_back(marker);
    RawMcpSession session(environment);
    ASSERT_EQ(session.exchange(
                  R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18","capabilities":{},"clientInfo":{"name":"raw","version":"1"}}})")
                  ["result"]["protocolVersion"],
        "2025-06-18");
    ASSERT_TRUE(session.notify(R"({"jsonrpc":"2.0","method":"notifications/initialized"})"));
    EXPECT_EQ(session.exchange(R"({"jsonrpc":"2.0","id":2,"method":"ping"})")["id"], 2);

    EXPECT_EQ(session.exchange(R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":)")["error"]["code"], -32700);
    EXPECT_EQ(session.exchange(R"({"jsonrpc":"2.0","id":4,"method":"tools/teleport"})")["error"]["code"], -32601);
    EXPECT_EQ(session.exchange(R"({"id":5,"method":"ping"})")["error"]["code"], -32600);
    EXPECT_EQ(session.call(6, "teleport", json::object())["error"]["code"], -32602);
    const auto schema = session.call(7, "scroll", {{"app", editorApp()}, {"direction", "sideways"}});
    EXPECT_EQ(schema["result"]["isError"], true);
    EXPECT_EQ(resultText(schema), "invalid_argument: argument 'direction' must be one of up, down, left, right (scroll)");
    // A line over the limit is refused whole; an argument the provider can still read is its to refuse.
    const auto huge = session.call(8, "get_app_state", {{"app", std::string(17 << 20, 'x')}});
    EXPECT_EQ(huge["error"]["code"], -32600);
    const auto large = session.call(9, "get_app_state", {{"app", "no-such-app-" + std::string(1 << 20, 'y')}});
    EXPECT_EQ(large["result"]["isError"], true);
    EXPECT_EQ(resultText(large).rfind("app_not_found: ", 0), 0u) << resultText(large).substr(0, 200);

    // The provider runs; killed, it is started again by the next call, which says so.
    const auto first = session.call(10, "get_app_state", {{"app", editorApp()}});
    EXPECT_EQ(first["result"]["isError"], false) << resultText(first);
    const auto providers = testing::runningProcessesOf(testing::builtProviderPath(), marker);
    ASSERT_EQ(providers.size(), 1u);
    kill(providers[0], SIGKILL);
    // Dead once it is a zombie waiting for the server to reap it.
    EXPECT_TRUE(eventually(exitBound, [&] {
        const auto stat = fileText("/proc/" + std::to_string(providers[0]) + "/stat");
        const auto state = stat.rfind(") ");
        return state == std::string::npos || stat.substr(state + 2, 1) == "Z";
    }));
    const auto again = session.call(11, "get_app_state", {{"app", editorApp()}});
    EXPECT_EQ(again["result"]["isError"], false) << resultText(again);
    EXPECT_EQ(resultText(again).rfind("Note: the provider had ended (signal 9) and was started again for this call", 0), 0u)
        << resultText(again).substr(0, 300);
    EXPECT_NE(resultText(again).find("text entry area"), std::string::npos);
    // Only that call carries the note.
    EXPECT_EQ(resultText(session.call(12, "list_windows", {{"app", editorApp()}})).find("Note:"), std::string::npos);

    // A wait that cannot hold reports progress; cancelled, it is never answered, it ends in the
    // provider, and the session goes on: the next calls are answered although the wait had 30 s
    // to run, longer than their answer bound here.
    ASSERT_TRUE(session.notify(json{{"jsonrpc", "2.0"}, {"id", 13}, {"method", "tools/call"},
        {"params",
            {{"name", "wait_for"}, {"_meta", {{"progressToken", "w"}}},
                {"arguments", {{"app", editorApp()}, {"condition", "appears"}, {"name", "no-such-element-zq"}, {"timeoutMs", 30000}}}}}}
                                   .dump()));
    const auto progress = session.next();
    EXPECT_EQ(progress.value("method", ""), "notifications/progress") << progress;
    EXPECT_EQ(progress["params"]["progressToken"], "w") << progress;
    ASSERT_TRUE(session.notify(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":13}})"));
    EXPECT_EQ(session.exchange(R"({"jsonrpc":"2.0","id":14,"method":"ping"})")["id"], 14);
    const auto apps = session.call(15, "list_apps", json::object(), cancelledWaitAnswerBound);
    EXPECT_EQ(apps["id"], 15) << apps;
    EXPECT_NE(resultText(apps).find("pid " + std::to_string(pidOf(editorTitle))), std::string::npos) << resultText(apps);
    const auto windows = session.call(16, "list_windows", {{"app", editorApp()}}, cancelledWaitAnswerBound);
    EXPECT_EQ(windows["id"], 16) << windows;
    EXPECT_EQ(windows["result"]["isError"], false) << resultText(windows);

    // Closing standard input ends the server, and with it the provider.
    session.process().closeInput();
    const auto status = session.process().wait(exitBound);
    ASSERT_TRUE(status);
    EXPECT_EQ(testing::exitCodeOf(*status), 0);
    EXPECT_TRUE(eventually(exitBound, [&] { return testing::runningProcessesOf(testing::builtProviderPath(), marker).empty(); }));
    EXPECT_NE(pidOf(editorTitle), 0);
}

} // namespace
} // namespace orvane
