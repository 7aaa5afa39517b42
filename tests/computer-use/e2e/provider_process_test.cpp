// The built provider and client as processes: command-line modes with their exact messages
// and exit codes, the permission reports on a real headless desktop and without one, and
// agent mode over its socket.

#include "core/protocol/provider_constants.hpp"
#include "support/child_process.hpp"
#include "support/desktop_suite.hpp"
#include "support/line_socket_client.hpp"
#include "support/process_state.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <cstring>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace orvane {
namespace {

using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::CommandResult;
using testing::runCommand;

const std::string provider = testing::builtProviderPath();
const std::string client = testing::builtClientPath();
using testing::E2EBounds::clientCommandBound;

// The test's environment without any display or session bus.
std::vector<std::string> environmentWithoutDesktop()
{
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        if (name != "DISPLAY" && name != "DBUS_SESSION_BUS_ADDRESS" && name != "XDG_RUNTIME_DIR" && name != "AT_SPI_BUS_ADDRESS"
            && name != "WAYLAND_DISPLAY")
            environment.push_back(text);
    }
    return environment;
}

class TemporaryFolder {
public:
    TemporaryFolder()
    {
        std::string path = (std::filesystem::temp_directory_path() / "orvane-e2e-XXXXXX").string();
        if (mkdtemp(path.data()))
            path_ = path;
    }
    ~TemporaryFolder() { std::filesystem::remove_all(path_); }
    std::string file(const std::string& name, const std::optional<std::string>& contents = std::nullopt) const
    {
        const std::string path = path_ + "/" + name;
        if (contents)
            std::ofstream(path) << *contents;
        return path;
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Without an X display the agent says once that its window methods are unavailable; the
// tests here run without one and look at what else it writes.
std::string withoutDisplayNotice(std::string errorOutput)
{
    const std::string notice = "orvane-computer-use-macos: cannot open the X display; window methods are unavailable\n";
    if (auto at = errorOutput.find(notice); at != std::string::npos)
        errorOutput.erase(at, notice.size());
    return errorOutput;
}

std::string readFile(const std::string& path)
{
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

TEST(ProviderCommandLineTest, RefusalsPrintTheirMessageAndExitCode)
{
    TemporaryFolder folder;
    const std::string good = folder.file("good", "secret\n");
    const std::string blank = folder.file("blank", " \n\t\n");
    const std::string refused = "Orvane Computer Use provider must be launched by Orvane in app-agent mode.\n";
    const std::string agentUsage = "usage: orvane-computer-use-macos --agent <socket-path> --token-file <token-path>\n";
    const std::string tokenRequired = "orvane-computer-use-macos --agent requires a non-empty --token-file\n";
    const std::string noDisplayForTheWindow = "orvane-computer-use-macos: cannot open the X display; the permission window needs one\n";
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        std::string errorOutput;
    };
    const Case cases[] = {
        {{}, 13, refused},
        {{"--help"}, 13, refused},
        {{"--agent"}, 2, agentUsage},
        {{"--agent", folder.file("s.sock"), "--token-file"}, 2, tokenRequired},
        {{"--agent", folder.file("s.sock"), "--token-file", blank}, 2, tokenRequired},
        {{"--agent", folder.file("s.sock"), "--token-file", folder.file("missing")}, 2, tokenRequired},
        {{"--agent", folder.file("s.sock"), "--token-file", blank, "--token-file", good}, 2, tokenRequired},
        // A file without end reads as no token instead of filling the memory.
        {{"--agent", folder.file("s.sock"), "--token-file", "/dev/zero"}, 2, tokenRequired},
        {{"--agent", folder.file("s.sock"), "--token-file", folder.file("long", std::string(64 * 1024 + 1, 'x'))}, 2, tokenRequired},
        {{"--permission-status-file"}, 2, "usage: orvane-computer-use-macos --permission-status-file <path>\n"},
        {{"--permissions"}, 1, noDisplayForTheWindow},
        {{"--permission", "screen-recording"}, 1, noDisplayForTheWindow},
    };
    for (const auto& testCase : cases) {
        std::vector<std::string> argv = {provider};
        argv.insert(argv.end(), testCase.arguments.begin(), testCase.arguments.end());
        const auto result = runCommand(argv, environmentWithoutDesktop(), clientCommandBound);
        const std::string shown = testCase.arguments.empty() ? "(none)" : testCase.arguments[0];
        EXPECT_EQ(result.exitCode, testCase.exitCode) << shown;
        EXPECT_EQ(result.errorOutput, testCase.errorOutput) << shown;
        EXPECT_EQ(result.output, "") << shown;
    }
}

TEST(PermissionReportTest, WithoutADesktopNeitherPermissionIsGranted)
{
    const auto started = std::chrono::steady_clock::now();
    const auto result = runCommand({provider, "--permission-status", "ignored"}, environmentWithoutDesktop(), clientCommandBound);
    const auto elapsed = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.output, "{\"accessibility\":\"not-granted\",\"screenshots\":\"not-granted\"}\n");
    // Both checks settle side by side: about the longer budget (2 s), not the sum (3.5 s).
    EXPECT_GE(elapsed, 1900ms);
}

class DesktopPermissionReportTest : public testing::DesktopSuite<DesktopPermissionReportTest> {
protected:
    static void SetUpTestSuite() { startDesktop(); }
};

TEST_F(DesktopPermissionReportTest, OnARealDesktopBothPermissionsAreGranted)
{
    const auto result = desktop_->run({provider, "--permission-status"});
    EXPECT_EQ(result.exitCode, 0) << result.errorOutput;
    EXPECT_EQ(result.output, "{\"accessibility\":\"granted\",\"screenshots\":\"granted\"}\n");
}

TEST_F(DesktopPermissionReportTest, TheStatusFileIsReplacedWholeWithoutATrailingLineFeed)
{
    TemporaryFolder folder;
    const std::string path = folder.file("status.json", std::string(4096, 'x'));
    const auto result = desktop_->run({provider, "--permission-status-file", path});
    EXPECT_EQ(result.exitCode, 0) << result.errorOutput;
    EXPECT_EQ(result.errorOutput, "");
    EXPECT_EQ(readFile(path), "{\"accessibility\":\"granted\",\"screenshots\":\"granted\"}");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1) << "a temporary file was left";
}

TEST(PermissionReportTest, AStatusFileInAMissingFolderFailsWithExitStatusOne)
{
    TemporaryFolder folder;
    const auto result = runCommand({provider, "--permission-status-file", folder.path() + "/missing/status.json"},
        environmentWithoutDesktop(), clientCommandBound);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.errorOutput.rfind("failed to write permission status: ", 0), 0U) << result.errorOutput;
    EXPECT_EQ(result.errorOutput.back(), '\n');
}

class AgentProcessTest : public ::testing::Test {
protected:
    void start()
    {
        socketPath_ = folder_.path() + "/agent.sock";
        testing::ChildOptions options;
        options.pipeError = true;
        std::string error;
        process_ = ChildProcess::spawn({provider, "--agent", socketPath_, "--token-file", folder_.file("token", "tok\n")}, options, error);
        ASSERT_TRUE(process_) << error;
        for (int attempt = 0; attempt < 500 && !std::filesystem::exists(socketPath_); ++attempt)
            std::this_thread::sleep_for(10ms);
        ASSERT_TRUE(std::filesystem::is_socket(socketPath_));
    }

    std::optional<int> exitCode(std::chrono::milliseconds bound)
    {
        auto status = process_->wait(bound);
        if (!status)
            return std::nullopt;
        return testing::exitCodeOf(*status);
    }

    std::string errorOutput()
    {
        std::string text;
        char chunk[4096];
        for (ssize_t count; (count = read(process_->errorDescriptor(), chunk, sizeof chunk)) > 0;)
            text.append(chunk, static_cast<std::size_t>(count));
        return withoutDisplayNotice(text);
    }

    TemporaryFolder folder_;
    std::string socketPath_;
    std::unique_ptr<ChildProcess> process_;
};

TEST_F(AgentProcessTest, TerminateAnswersThenTheProcessExitsLeavingTheSocketFile)
{
    start();
    testing::LineSocketClient connection(socketPath_);
    connection.send(R"({"id":1,"method":"handshake","token":"tok"})"
                    "\n");
    const auto handshake = nlohmann::json::parse(connection.readLine().value_or("null"));
    EXPECT_EQ(handshake["result"]["provider"], "orvane-computer-use-macos");
    connection.send(R"({"id":2,"method":"terminate","token":"tok"})"
                    "\n");
    EXPECT_EQ(nlohmann::json::parse(connection.readLine().value_or("null")),
        nlohmann::json::parse(R"({"id":2,"ok":true,"result":{"ok":true}})"));
    EXPECT_EQ(exitCode(5000ms), 0);
    EXPECT_TRUE(std::filesystem::is_socket(socketPath_));
}

// A 30 KB line nested 15,000 deep used to overflow the provider's stack: it is answered as a
// malformed request and the same connection is served on.
TEST_F(AgentProcessTest, ARequestNestedThousandsDeepIsAnsweredAndTheProviderServesOn)
{
    start();
    testing::LineSocketClient connection(socketPath_);
    connection.send(R"({"id":1,"method":"handshake","token":"tok"})"
                    "\n");
    ASSERT_TRUE(connection.readLine());
    connection.send(R"({"id":2,"method":"handshake","token":"tok","params":{"a":)" + std::string(15000, '[') + std::string(15000, ']')
        + "}}\n");
    EXPECT_EQ(nlohmann::json::parse(connection.readLine().value_or("null")),
        nlohmann::json::parse(R"({"id":null,"ok":false,"error":{"code":"invalid_request",
            "message":"invalid JSON request: the request nests deeper than 256 levels"}})"));
    connection.send(R"({"id":3,"method":"handshake","token":"tok"})"
                    "\n");
    const auto again = nlohmann::json::parse(connection.readLine().value_or("null"));
    EXPECT_EQ(again["id"], 3);
    EXPECT_EQ(again["ok"], true);
}

// Thirty-two connections each sending an unfinished line of 15 MiB, under the line limit, took
// the provider to gigabytes: the process holds at most its request budget of them, closes the
// connections past it, and still serves its owner.
TEST_F(AgentProcessTest, ManyUnfinishedLongLinesAreHeldToTheProcessBudget)
{
    start();
    testing::LineSocketClient owner(socketPath_);
    owner.send(R"({"id":1,"method":"handshake","token":"tok"})"
               "\n");
    ASSERT_TRUE(owner.readLine());
    const auto startKibibytes = testing::residentKibibytes(process_->pid()).value_or(0);
    constexpr int holderCount = 32;
    const std::string unfinished = std::string(R"({"id":9,"method":"handshake","pad":")") + '\0' + std::string(15 << 20, 'p');
    std::vector<std::unique_ptr<testing::LineSocketClient>> holders;
    int refused = 0;
    for (int index = 0; index < holderCount; ++index) {
        holders.push_back(std::make_unique<testing::LineSocketClient>(socketPath_));
        if (!holders.back()->send(unfinished) || holders.back()->closedByPeer(200ms))
            ++refused;
    }
    const auto heldKibibytes = testing::residentKibibytes(process_->pid()).value_or(0);
    // The budget, the copies of lines as their buffers grew and what the refused connections read
    // before they were closed, which the allocator keeps; without it, 32 lines of 15 MiB.
    constexpr long budgetKibibytes = static_cast<long>(ProviderConstants::maxBufferedRequestBytes / 1024);
    EXPECT_LT(heldKibibytes - startKibibytes, 2 * budgetKibibytes + 64 * 1024);
    EXPECT_GE(refused, holderCount - 8);
    owner.send(R"({"id":2,"method":"handshake","token":"tok"})"
               "\n");
    const auto answer = nlohmann::json::parse(owner.readLine().value_or("null"));
    EXPECT_EQ(answer["id"], 2);
    EXPECT_EQ(answer["ok"], true);
    owner.send(R"({"id":3,"method":"terminate","token":"tok"})"
               "\n");
    EXPECT_EQ(exitCode(5000ms), 0);
    EXPECT_NE(errorOutput().find("computer-use socket request line exceeded 16777216 bytes\n"), std::string::npos);
}

// Out of descriptors, accept fails at every retry (every 50 ms): the failure is reported once,
// not twenty times a second.
TEST(AgentProcessLimitsTest, AnAcceptFailureThatRepeatsIsReportedOnce)
{
    TemporaryFolder folder;
    const auto socketPath = folder.path() + "/agent.sock";
    testing::ChildOptions options;
    options.pipeError = true;
    std::string error;
    auto process
        = ChildProcess::spawn({"prlimit", "--nofile=24:24", provider, "--agent", socketPath, "--token-file", folder.file("token", "tok\n")},
            options, error);
    ASSERT_TRUE(process) << error;
    for (int attempt = 0; attempt < 500 && !std::filesystem::exists(socketPath); ++attempt)
        std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(std::filesystem::is_socket(socketPath));
    // More connections than the provider has descriptors left; a connection the full backlog
    // refuses is not waited for.
    std::vector<int> connections;
    for (int count = 0; count < 40; ++count) {
        const int descriptor = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
        (void)connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        connections.push_back(descriptor);
        // Time for the provider to accept it.
        std::this_thread::sleep_for(20ms);
    }
    std::this_thread::sleep_for(1000ms);
    // What it wrote in that second: read without waiting for the end of the stream.
    std::string text;
    char chunk[4096];
    pollfd readable{process->errorDescriptor(), POLLIN, 0};
    while (poll(&readable, 1, 0) > 0 && (readable.revents & POLLIN)) {
        const ssize_t count = read(process->errorDescriptor(), chunk, sizeof chunk);
        if (count <= 0)
            break;
        text.append(chunk, static_cast<std::size_t>(count));
    }
    process->terminate();
    for (const int descriptor : connections)
        close(descriptor);
    std::size_t reports = 0;
    for (auto at = text.find("accept failed"); at != std::string::npos; at = text.find("accept failed", at + 1))
        ++reports;
    EXPECT_EQ(reports, 1u) << text;
}

TEST_F(AgentProcessTest, TheOwnerHangingUpEndsTheProcess)
{
    start();
    {
        testing::LineSocketClient connection(socketPath_);
        connection.send(R"({"id":1,"method":"handshake","token":"tok"})"
                        "\n");
        ASSERT_TRUE(connection.readLine());
    }
    EXPECT_EQ(exitCode(5000ms), 0);
    EXPECT_EQ(errorOutput(), "");
}

TEST_F(AgentProcessTest, WithNoSessionTheProcessEndsAtTheThirtySecondDeadline)
{
    start();
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(exitCode(45000ms), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - started, 29s);
    EXPECT_EQ(errorOutput(), "computer-use agent received no authenticated session before its deadline\n");
    EXPECT_TRUE(std::filesystem::is_socket(socketPath_));
}

TEST(ComputerUseClientTest, HandshakeStartsAndEndsItsOwnProvider)
{
    // The provider inherits the client's environment; this entry tells it from the providers of
    // tests running beside this one.
    const std::string marker = "ORVANE_TEST_CLIENT=" + std::to_string(getpid());
    auto environment = environmentWithoutDesktop();
    environment.push_back(marker);
    const auto result = runCommand({client, "--provider", provider, "handshake"}, environment, clientCommandBound);
    EXPECT_EQ(result.exitCode, 0) << result.errorOutput;
    const auto answer = nlohmann::json::parse(result.output);
    EXPECT_EQ(answer["platform"], "linux");
    EXPECT_EQ(answer["protocolVersion"], 2);
    // The provider ended with the client: no provider process is left running.
    EXPECT_TRUE(testing::runningProcessesOf(provider, marker).empty());
}

TEST(ComputerUseClientTest, BadInputGetsAMessageAndANonZeroExit)
{
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        std::string errorStart;
    };
    const Case cases[] = {
        {{}, 2, "usage: computer-use"},
        {{"fly"}, 2, "computer-use: unknown verb 'fly'"},
        {{"call"}, 2, "computer-use: usage: computer-use call METHOD"},
        {{"call", "observe", "{oops"}, 2, "computer-use: the parameters are not valid JSON"},
        {{"call", "observe", "[]"}, 2, "computer-use: the parameters must be a JSON object"},
        {{"call", "Observe", "{}"}, 1, "computer-use: invalid_argument: unknown method 'Observe'"},
        {{"--provider", "/nonexistent/provider", "handshake"}, 1, "computer-use: cannot start the provider"},
    };
    for (const auto& testCase : cases) {
        std::vector<std::string> argv = {client};
        if (testCase.arguments.empty() || testCase.arguments[0] != "--provider") {
            argv.push_back("--provider");
            argv.push_back(provider);
        }
        argv.insert(argv.end(), testCase.arguments.begin(), testCase.arguments.end());
        const auto result = runCommand(argv, environmentWithoutDesktop(), clientCommandBound);
        const auto errorOutput = withoutDisplayNotice(result.errorOutput);
        EXPECT_EQ(result.exitCode, testCase.exitCode) << errorOutput;
        EXPECT_EQ(errorOutput.rfind(testCase.errorStart, 0), 0U) << errorOutput;
    }
}

} // namespace
} // namespace orvane
