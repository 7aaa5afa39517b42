// The agent socket end to end inside the test process: a real SocketListener and
// AgentRuntime on a real Unix socket, real client connections, and a main loop on virtual
// time so the 30-second deadline is tested without waiting for it.

#include "core/protocol/provider_constants.hpp"
#include "core/protocol/provider_error.hpp"
#include "provider/agent_runtime.hpp"
#include "provider/provider.hpp"
#include "scripted/scripted_main_loop.hpp"
#include "support/line_socket_client.hpp"

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <grp.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace orvane {
namespace {

using testing::LineSocketClient;
using namespace std::chrono_literals;

constexpr auto quitBound = 5000ms;
constexpr const char* token = "0123456789abcdef-token";

// The real provider, plus a "slow" method that blocks until the test releases it.
class TestProvider final : public MethodHandler {
public:
    nlohmann::json handle(const std::string& method, const JSONParams& params) override
    {
        if (method == "slow") {
            std::unique_lock lock(lock_);
            ++slowRequests_;
            slowStarted_ = true;
            changed_.notify_all();
            changed_.wait_for(lock, 20s, [this] { return released_; });
            return {{"slow", "done"}};
        }
        return provider_.handle(method, params);
    }
    bool runsWithoutLock(const std::string& method) const override { return provider_.runsWithoutLock(method); }
    bool waitUntilSlowStarted()
    {
        std::unique_lock lock(lock_);
        return changed_.wait_for(lock, quitBound, [this] { return slowStarted_; });
    }
    int slowRequests()
    {
        std::lock_guard lock(lock_);
        return slowRequests_;
    }
    void release()
    {
        std::lock_guard lock(lock_);
        released_ = true;
        changed_.notify_all();
    }

private:
    Provider provider_{ProviderEnvironment{"linux"}};
    std::mutex lock_;
    std::condition_variable changed_;
    bool slowStarted_ = false;
    bool released_ = false;
    int slowRequests_ = 0;
};

std::string request(int id, const std::string& method, const std::string& withToken = token)
{
    return R"({"id":)" + std::to_string(id) + R"(,"method":")" + method + R"(","token":")" + withToken + "\"}\n";
}

nlohmann::json parsed(const std::optional<std::string>& line)
{
    EXPECT_TRUE(line) << "no answer";
    return line ? nlohmann::json::parse(*line) : nlohmann::json();
}

class AgentSocketTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string folder = (std::filesystem::temp_directory_path() / "orvane-socket-XXXXXX").string();
        ASSERT_NE(mkdtemp(folder.data()), nullptr);
        folder_ = folder;
        socketPath_ = folder_ + "/agent.sock";
    }

    void TearDown() override
    {
        provider_.release();
        if (!loop_.hasQuit()) {
            loop_.quit();
        }
        if (loopThread_.joinable())
            loopThread_.join();
        runtime_.reset();
        std::filesystem::remove_all(folder_);
    }

    void launch()
    {
        AgentRuntimeHooks hooks;
        hooks.writeDiagnostic = [this](std::string_view line) {
            std::lock_guard lock(diagnosticsLock_);
            diagnostics_ += line;
        };
        hooks.hideOverlay = [this] { ++overlayHidden_; };
        runtime_ = std::make_unique<AgentRuntime>(socketPath_, std::string(token), loop_, provider_, std::move(hooks));
        // Connecting before applicationDidFinishLaunching has returned could find the socket
        // file bound but not yet listening.
        std::promise<void> launched;
        auto hasLaunched = launched.get_future();
        loop_.post([this, &launched] {
            runtime_->applicationDidFinishLaunching();
            launched.set_value();
        });
        loopThread_ = std::thread([this] { loop_.run(); });
        ASSERT_EQ(hasLaunched.wait_for(quitBound), std::future_status::ready);
    }

    std::unique_ptr<LineSocketClient> connect()
    {
        auto client = std::make_unique<LineSocketClient>(socketPath_);
        EXPECT_TRUE(client->connected()) << std::strerror(client->connectError());
        return client;
    }

    // A claimed session: one authenticated connection.
    std::unique_ptr<LineSocketClient> claim()
    {
        auto client = connect();
        client->send(request(1, "handshake"));
        EXPECT_EQ(parsed(client->readLine())["ok"], true);
        return client;
    }

    std::string diagnostics()
    {
        std::lock_guard lock(diagnosticsLock_);
        return diagnostics_;
    }

    bool terminated() { return loop_.waitUntilQuit(quitBound); }
    // The loop is still running a short while later (a negative check, bounded).
    bool stillRunning() { return !loop_.waitUntilQuit(200ms); }

    std::string folder_;
    std::string socketPath_;
    TestProvider provider_;
    ScriptedMainLoop loop_;
    std::unique_ptr<AgentRuntime> runtime_;
    std::thread loopThread_;
    std::mutex diagnosticsLock_;
    std::string diagnostics_;
    std::atomic<int> overlayHidden_{0};
};

TEST_F(AgentSocketTest, WrongThenRightTokenOnOneConnectionClaimsTheSessionAndCancelsTheDeadline)
{
    launch();
    auto client = connect();
    client->send(request(1, "handshake", "wrong"));
    EXPECT_EQ(parsed(client->readLine()),
        nlohmann::json::parse(R"({"id":1,"ok":false,"error":{"code":"permission_denied","message":"invalid computer-use agent token"}})"));
    client->send(request(2, "handshake"));
    const auto answer = parsed(client->readLine());
    EXPECT_EQ(answer["id"], 2);
    EXPECT_EQ(answer["result"]["platform"], "linux");
    EXPECT_EQ(answer["result"]["protocolVersion"], 2);

    loop_.advance(60s);
    EXPECT_TRUE(stillRunning());
    EXPECT_EQ(diagnostics(), "");
}

TEST_F(AgentSocketTest, TheDeadlineEndsAnUnclaimedSessionEvenWithWrongTokenTraffic)
{
    launch();
    auto client = connect();
    client->send(request(1, "handshake", "wrong"));
    EXPECT_EQ(parsed(client->readLine())["error"]["code"], "permission_denied");
    loop_.advance(29999ms);
    EXPECT_TRUE(stillRunning());
    loop_.advance(1ms);
    EXPECT_TRUE(terminated());
    EXPECT_EQ(diagnostics(), "computer-use agent received no authenticated session before its deadline\n");
    EXPECT_EQ(overlayHidden_, 1);
    EXPECT_TRUE(std::filesystem::exists(socketPath_));
    EXPECT_FALSE(LineSocketClient(socketPath_).connected()) << "still accepting after termination";
}

TEST_F(AgentSocketTest, TheSessionClosesOnlyAfterEveryAuthenticatedConnectionHasEnded)
{
    launch();
    auto first = claim();
    auto second = connect();
    second->send(request(5, "handshake"));
    EXPECT_EQ(parsed(second->readLine())["ok"], true);
    auto unauthenticated = connect();

    first->close();
    EXPECT_TRUE(stillRunning());
    unauthenticated->close();
    EXPECT_TRUE(stillRunning());
    second->close();
    EXPECT_TRUE(terminated());
    EXPECT_TRUE(std::filesystem::exists(socketPath_));
}

TEST_F(AgentSocketTest, TerminateAnswersAndEndsTheProcessLeavingTheSocketFile)
{
    launch();
    auto client = claim();
    client->send(request(7, "terminate"));
    EXPECT_EQ(parsed(client->readLine()), nlohmann::json::parse(R"({"id":7,"ok":true,"result":{"ok":true}})"));
    EXPECT_TRUE(terminated());
    EXPECT_TRUE(std::filesystem::is_socket(socketPath_));
}

TEST_F(AgentSocketTest, AnOwnerHangingUpDuringALongRequestEndsTheProcessAtOnce)
{
    launch();
    auto client = claim();
    client->send(request(2, "slow"));
    ASSERT_TRUE(provider_.waitUntilSlowStarted());
    client->close();
    // The handler is still blocked: only the hangup monitor can have noticed.
    EXPECT_TRUE(terminated());
}

// A request that holds the provider lock (an observation waiting for an application that does
// not answer) keeps neither the handshake nor the application list from another connection;
// a method that needs the lock waits for it.
TEST_F(AgentSocketTest, TheHandshakeAndTheAppListAreAnsweredWhileAnotherRequestHoldsTheLock)
{
    launch();
    auto owner = claim();
    owner->send(request(2, "slow"));
    ASSERT_TRUE(provider_.waitUntilSlowStarted());
    auto other = connect();
    other->send(request(3, "handshake"));
    const auto handshake = parsed(other->readLine());
    EXPECT_EQ(handshake["ok"], true);
    EXPECT_EQ(handshake["result"]["protocolVersion"], 2);
    // This provider has no workspace: its answer is an error, but an answer all the same.
    other->send(request(4, "listApps"));
    EXPECT_EQ(parsed(other->readLine())["error"]["message"], "the application list is not available on this build");
    other->send(request(5, "desktopState"));
    EXPECT_FALSE(other->readLine(200ms)) << "a method that needs the lock ran beside the request holding it";
    provider_.release();
    EXPECT_EQ(parsed(owner->readLine())["result"]["slow"], "done");
    EXPECT_EQ(parsed(other->readLine())["id"], 5);
}

TEST_F(AgentSocketTest, EndingTheRuntimeWaitsForTheRunningRequestAndHandlesNoQueuedOne)
{
    launch();
    auto owner = claim();
    // Three requests in one write: the connection reads them together and starts the first.
    owner->send(request(2, "slow") + request(3, "slow") + request(4, "terminate"));
    ASSERT_TRUE(provider_.waitUntilSlowStarted());
    auto other = connect();
    other->send(request(5, "terminate"));
    EXPECT_EQ(parsed(other->readLine())["ok"], true);
    ASSERT_TRUE(terminated());
    loopThread_.join();

    // As main does once its loop has returned.
    auto ended = std::async(std::launch::async, [this] { runtime_.reset(); });
    EXPECT_EQ(ended.wait_for(200ms), std::future_status::timeout) << "the runtime ended under a running request";
    provider_.release();
    ASSERT_EQ(ended.wait_for(quitBound), std::future_status::ready) << "a connection thread was never joined";
    EXPECT_EQ(provider_.slowRequests(), 1) << "a request read before the end was handled after it";
    // The running request's answer is dropped with its connection.
    EXPECT_FALSE(owner->readLine());
    EXPECT_TRUE(owner->closedByPeer());
}

TEST_F(AgentSocketTest, AFinalLineWithoutLineFeedIsAnswered)
{
    launch();
    auto owner = claim();
    auto client = connect();
    std::string last = request(3, "handshake");
    last.pop_back();
    client->send(last);
    client->shutdownWriting();
    EXPECT_EQ(parsed(client->readLine())["id"], 3);
    EXPECT_TRUE(client->closedByPeer());
    EXPECT_TRUE(stillRunning()) << "the owner's other connection keeps the session";
}

TEST_F(AgentSocketTest, MalformedLinesAreAnsweredAndInvalidUtf8ClosesTheConnection)
{
    launch();
    auto owner = claim();
    auto client = connect();
    client->send("not json\n");
    EXPECT_EQ(parsed(client->readLine())["error"]["code"], "invalid_request");
    client->send(R"({"id":"x","method":"handshake"})"
                 "\n");
    EXPECT_EQ(parsed(client->readLine())["id"], "x");
    client->send(request(4, "handShake"));
    EXPECT_EQ(parsed(client->readLine())["error"],
        nlohmann::json::parse(R"({"code":"invalid_argument","message":"unknown method 'handShake'"})"));
    client->send("{\"id\":5,\"method\":\"handshake\",\"x\":\"\xff\"}\n" + request(6, "handshake"));
    EXPECT_TRUE(client->closedByPeer());
}

TEST_F(AgentSocketTest, ALineOfExactlyTheLimitIsReadAndOneByteMoreClosesTheConnection)
{
    launch();
    auto owner = claim();
    auto lineOfSize = [](std::size_t size) {
        std::string line = std::string(R"({"id":8,"method":"handshake","token":")") + token + R"(","pad":")";
        line.append(size - line.size() - 2, 'p');
        line += "\"}";
        return line;
    };
    auto client = connect();
    client->send(lineOfSize(16777216) + "\n");
    EXPECT_EQ(parsed(client->readLine(30s))["id"], 8);

    auto oversized = connect();
    oversized->send(lineOfSize(16777217) + "\n");
    EXPECT_TRUE(oversized->closedByPeer(30s));
    EXPECT_EQ(diagnostics(), "computer-use socket request line exceeded 16777216 bytes\n");
}

// Every unfinished line is under the limit, but together they are more than the process holds:
// the connections that find the budget spent are closed, the owner's small requests are still
// answered meanwhile, and the bytes come back when the holders hang up.
TEST_F(AgentSocketTest, UnfinishedLinesTogetherCannotHoldMoreThanTheProcessBudget)
{
    launch();
    auto owner = claim();
    const std::string padding(15 << 20, 'p');
    // The holders' lines are answered when they hang up: a NUL makes that answer quick in any
    // build, where decoding 15 MiB of bad JSON takes seconds under the sanitizers.
    const std::string unfinished = std::string(R"({"id":9,"method":"handshake","pad":")") + '\0' + padding;
    constexpr int holderCount = 12;
    std::vector<std::unique_ptr<LineSocketClient>> holders;
    int refused = 0;
    for (int index = 0; index < holderCount; ++index) {
        holders.push_back(connect());
        if (!holders.back()->send(unfinished) || holders.back()->closedByPeer(200ms))
            ++refused;
    }
    EXPECT_GE(refused, holderCount - static_cast<int>(ProviderConstants::maxBufferedRequestBytes / (15 << 20)));
    EXPECT_LT(refused, holderCount);
    EXPECT_TRUE(diagnostics().starts_with("computer-use socket request line exceeded 16777216 bytes\n"));

    owner->send(request(2, "handshake"));
    EXPECT_EQ(parsed(owner->readLine())["ok"], true);

    // The holders' threads give their bytes back as they see the hang-up, a moment later.
    holders.clear();
    const auto deadline = std::chrono::steady_clock::now() + quitBound;
    std::optional<std::string> answer;
    while (!answer && std::chrono::steady_clock::now() < deadline) {
        auto afterwards = connect();
        if (afterwards->send(std::string(R"({"id":9,"method":"handshake","pad":")") + padding + "\"}\n"))
            answer = afterwards->readLine(30s);
    }
    EXPECT_EQ(parsed(answer)["id"], 9);
}

TEST_F(AgentSocketTest, ARegularFileAtThePathIsRefusedAndLeftUntouched)
{
    {
        std::ofstream file(socketPath_);
        file << "keep me";
    }
    launch();
    EXPECT_TRUE(terminated());
    EXPECT_EQ(diagnostics(), "failed to start computer-use socket: refusing to replace non-socket file at computer-use socket path\n");
    std::ifstream file(socketPath_);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), "keep me");
}

TEST_F(AgentSocketTest, ALeftoverSocketFileFailsTheBindWithTheSystemText)
{
    {
        ScriptedMainLoop otherLoop;
        TestProvider otherProvider;
        SocketListener first(socketPath_, std::string(token), otherProvider, {[] {}, [] {}, [] {}, [](std::string_view) {}});
        first.start();
    }
    launch();
    EXPECT_TRUE(terminated());
    EXPECT_EQ(diagnostics(), "failed to start computer-use socket: failed to bind computer-use socket: Address already in use\n");
}

TEST_F(AgentSocketTest, TheSocketIsOwnerOnly)
{
    launch();
    struct stat status {};
    ASSERT_EQ(stat(socketPath_.c_str(), &status), 0);
    EXPECT_TRUE(S_ISSOCK(status.st_mode));
    EXPECT_EQ(status.st_mode & 07777, 0600U);
}

TEST_F(AgentSocketTest, SocketPathsOfUpTo103BytesBind)
{
    for (const std::size_t length : {std::size_t(103), std::size_t(104)}) {
        std::string path = folder_ + "/";
        path.append(length - path.size(), 's');
        TestProvider provider;
        SocketListener listener(path, std::string(token), provider, {[] {}, [] {}, [] {}, [](std::string_view) {}});
        try {
            listener.start();
            EXPECT_EQ(length, 103U);
            EXPECT_TRUE(std::filesystem::is_socket(path));
        } catch (const ProviderError& error) {
            EXPECT_EQ(length, 104U);
            EXPECT_EQ(error.code(), "invalid_argument");
            EXPECT_EQ(error.message(), "computer-use socket path is too long");
        }
    }
}

TEST(SessionAfterCloseTest, ANewConnectionAfterTheSessionClosedGetsNoAnswer)
{
    std::string folder = (std::filesystem::temp_directory_path() / "orvane-socket-XXXXXX").string();
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    const std::string path = folder + "/agent.sock";
    TestProvider provider;
    std::atomic<int> closed{0};
    {
        // A listener that keeps accepting after its session closed, as one does until the
        // main thread gets round to terminating.
        SocketListener listener(path, std::string(token), provider, {[] {}, [&] { ++closed; }, [] {}, [](std::string_view) {}});
        listener.start();
        {
            LineSocketClient owner(path);
            owner.send(request(1, "handshake"));
            ASSERT_TRUE(owner.readLine());
        }
        for (int attempt = 0; attempt < 500 && closed == 0; ++attempt)
            std::this_thread::sleep_for(1ms);
        EXPECT_EQ(closed, 1);
        LineSocketClient late(path);
        late.send(request(2, "handshake"));
        EXPECT_TRUE(late.closedByPeer());
        EXPECT_EQ(closed, 1);
    }
    std::filesystem::remove_all(folder);
}

TEST_F(AgentSocketTest, APeerRunningAsAnotherUserIsRefusedAndNeverClaims)
{
    if (getuid() != 0)
        GTEST_SKIP() << "switching to the user nobody needs root";
    const passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    launch();
    // Only so that nobody can reach the socket at all: the peer check is what must refuse it.
    ASSERT_EQ(chmod(folder_.c_str(), 0755), 0);
    ASSERT_EQ(chmod(socketPath_.c_str(), 0666), 0);

    const std::string line = request(1, "handshake");
    int answerPipe[2];
    ASSERT_EQ(pipe(answerPipe), 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath_.c_str(), sizeof address.sun_path - 1);
    const pid_t child = fork();
    if (child == 0) {
        // Only async-signal-safe calls from here on.
        if (setgroups(0, nullptr) != 0 || setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0)
            _exit(3);
        const int descriptor = socket(AF_UNIX, SOCK_STREAM, 0);
        if (::connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            _exit(4);
        for (int round = 0; round < 2; ++round) {
            if (write(descriptor, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
                _exit(5);
            char answer[512];
            ssize_t length = 0;
            while (length < static_cast<ssize_t>(sizeof answer)) {
                const ssize_t count = read(descriptor, answer + length, 1);
                if (count <= 0 || answer[length] == '\n')
                    break;
                length += count;
            }
            if (write(answerPipe[1], answer, static_cast<std::size_t>(length)) != length || write(answerPipe[1], "\n", 1) != 1)
                _exit(6);
        }
        _exit(0);
    }
    close(answerPipe[1]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::string answers;
    char chunk[512];
    for (ssize_t count; (count = read(answerPipe[0], chunk, sizeof chunk)) > 0;)
        answers.append(chunk, static_cast<std::size_t>(count));
    close(answerPipe[0]);
    const std::string refused
        = R"({"id":1,"ok":false,"error":{"code":"permission_denied","message":"computer-use agent peer is not authorized"}})";
    const auto split = answers.find('\n');
    ASSERT_NE(split, std::string::npos) << answers;
    EXPECT_EQ(nlohmann::json::parse(answers.substr(0, split)), nlohmann::json::parse(refused));
    EXPECT_EQ(nlohmann::json::parse(answers.substr(split + 1)), nlohmann::json::parse(refused));

    loop_.advance(30s);
    EXPECT_TRUE(terminated()) << "the session was claimed by another user's connection";
}

} // namespace
} // namespace orvane
