#include "provider_session.hpp"

#include "random_token.hpp"
#include "unblocked_spawn.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace orvane::client {

namespace {

constexpr auto connectRetryInterval = std::chrono::milliseconds(20);
constexpr std::size_t maxSocketPathBytes = 103;

// A private folder whose socket path fits the socket address.
std::string makePrivateFolder()
{
    std::vector<std::string> bases;
    if (const char* temporary = std::getenv("TMPDIR"); temporary && *temporary)
        bases.emplace_back(temporary);
    bases.emplace_back("/tmp");
    for (const auto& base : bases) {
        std::string folder = base + "/computer-use-XXXXXX";
        if (folder.size() + std::strlen("/agent.sock") > maxSocketPathBytes)
            continue;
        if (mkdtemp(folder.data())) // mkdtemp creates the folder with mode 0700
            return folder;
    }
    return {};
}

int connectTo(const std::string& path)
{
    const int descriptor = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0)
        return -1;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    if (connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(descriptor);
        return -1;
    }
    return descriptor;
}

// Writes the request as one line; false with `failure` set when the connection fails.
bool sendLine(int connection, const nlohmann::json& line, SessionFailure& failure)
{
    const std::string bytes = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t count = send(connection, bytes.data() + written, bytes.size() - written, MSG_NOSIGNAL);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            failure.message = std::string("cannot send to the provider: ") + std::strerror(errno);
            return false;
        }
        written += static_cast<std::size_t>(count);
    }
    return true;
}

// The next line `connection` sends, kept in `received` with what came after it; absent when the
// bound passes (no message), the wake descriptor becomes readable or the connection fails.
std::optional<std::string> readLineFrom(int connection, std::string& received, std::chrono::milliseconds bound, const RequestWait& wait,
    SessionFailure& failure)
{
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + bound;
    auto nextTick = start + wait.tickInterval;
    for (;;) {
        if (auto end = received.find('\n'); end != std::string::npos) {
            std::string line = received.substr(0, end);
            received.erase(0, end + 1);
            return line;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return std::nullopt;
        if (wait.onTick && now >= nextTick) {
            wait.onTick(std::chrono::duration_cast<std::chrono::milliseconds>(now - start));
            nextTick += wait.tickInterval;
        }
        auto until = deadline;
        if (wait.onTick)
            until = std::min(until, nextTick);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now) + std::chrono::milliseconds(1);
        pollfd ready[2] = {{connection, POLLIN, 0}, {wait.wakeDescriptor, POLLIN, 0}};
        const int polled = poll(ready, wait.wakeDescriptor >= 0 ? 2 : 1, static_cast<int>(left.count()));
        if (polled < 0 && errno != EINTR)
            return std::nullopt;
        if (polled <= 0)
            continue;
        if (wait.wakeDescriptor >= 0 && (ready[1].revents & POLLIN)) {
            failure.abandoned = true;
            failure.message = "the wait for the provider's answer was given up";
            return std::nullopt;
        }
        char chunk[65536];
        const ssize_t count = read(connection, chunk, sizeof chunk);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            failure.message = "the provider closed the connection";
            return std::nullopt;
        }
        received.append(chunk, static_cast<std::size_t>(count));
    }
}

} // namespace

std::string defaultProviderPath()
{
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return "orvane-computer-use-macos";
    return (self.parent_path() / "orvane-computer-use-macos").string();
}

std::unique_ptr<ProviderSession> ProviderSession::start(const ProviderSessionOptions& options, SessionFailure& failure)
{
    std::unique_ptr<ProviderSession> session(new ProviderSession());
    if (!session->launch(options, failure))
        return nullptr;
    return session;
}

bool ProviderSession::launch(const ProviderSessionOptions& options, SessionFailure& failure)
{
    answerBound_ = options.answerBound;
    folder_ = makePrivateFolder();
    if (folder_.empty()) {
        failure.message = std::string("cannot create a private folder for the provider socket: ") + std::strerror(errno);
        return false;
    }
    socketPath_ = folder_ + "/agent.sock";
    tokenPath_ = folder_ + "/token";
    token_ = randomHexToken();
    if (token_.empty()) {
        failure.message = "cannot draw a random token";
        return false;
    }
    const int tokenFile = open(tokenPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (tokenFile < 0 || write(tokenFile, token_.data(), token_.size()) != static_cast<ssize_t>(token_.size())) {
        failure.message = std::string("cannot write the token file: ") + std::strerror(errno);
        if (tokenFile >= 0)
            close(tokenFile);
        return false;
    }
    close(tokenFile);

    const std::string provider = options.providerPath.empty() ? defaultProviderPath() : options.providerPath;
    std::vector<std::string> arguments = {provider, "--agent", socketPath_, "--token-file", tokenPath_};
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const int spawned = spawnWithNoSignalBlocked(providerPid_, provider.c_str(), nullptr, argv.data());
    if (spawned != 0) {
        providerPid_ = -1;
        failure.message = "cannot start the provider " + provider + ": " + std::strerror(spawned);
        return false;
    }

    const auto deadline = std::chrono::steady_clock::now() + options.startBound;
    while ((connection_ = connectTo(socketPath_)) < 0) {
        int status = 0;
        if (waitpid(providerPid_, &status, WNOHANG) == providerPid_) {
            providerPid_ = -1;
            failure.message = "the provider exited before it listened (exit status "
                + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)) + ")";
            return false;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            failure.message = "the provider did not listen within " + std::to_string(options.startBound.count()) + " ms";
            return false;
        }
        std::this_thread::sleep_for(connectRetryInterval);
    }
    return true;
}

ProviderSession::~ProviderSession()
{
    endProvider();
    std::error_code ignored;
    if (!folder_.empty())
        std::filesystem::remove_all(folder_, ignored);
}

void ProviderSession::endProvider()
{
    // Closing the owner's connection ends the session and with it the provider.
    if (connection_ >= 0)
        close(connection_);
    connection_ = -1;
    if (providerPid_ <= 0)
        return;
    const auto deadline = std::chrono::steady_clock::now() + exitBound;
    for (;;) {
        int status = 0;
        if (waitpid(providerPid_, &status, WNOHANG) == providerPid_)
            break;
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(providerPid_, SIGKILL);
            waitpid(providerPid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(connectRetryInterval);
    }
    providerPid_ = -1;
}

std::optional<nlohmann::json> ProviderSession::request(const std::string& method, const nlohmann::json& params, SessionFailure& failure)
{
    return request(method, params, failure, RequestWait{});
}

std::optional<nlohmann::json> ProviderSession::request(const std::string& method, const nlohmann::json& params, SessionFailure& failure,
    const RequestWait& wait)
{
    if (connection_ < 0) {
        failure.message = "the provider connection is closed";
        return std::nullopt;
    }
    const std::int64_t id = nextId_++;
    nlohmann::json line = {{"id", id}, {"method", method}, {"token", token_}};
    if (!params.is_null())
        line["params"] = params;
    if (!sendLine(connection_, line, failure))
        return std::nullopt;
    for (;;) {
        auto answer = readLineFrom(connection_, received_, answerBound_, wait, failure);
        if (!answer) {
            if (failure.message.empty())
                failure.message = "no answer from the provider";
            return std::nullopt;
        }
        try {
            auto parsed = nlohmann::json::parse(*answer);
            // Answers come in request order: one with an earlier id belongs to an abandoned request.
            if (parsed.is_object() && parsed.contains("id") && parsed["id"].is_number_integer() && parsed["id"].get<std::int64_t>() < id)
                continue;
            return parsed;
        } catch (const nlohmann::json::exception& error) {
            failure.message = std::string("the provider's answer is not JSON: ") + error.what();
            return std::nullopt;
        }
    }
}

std::optional<nlohmann::json> ProviderSession::requestAside(const std::string& method, SessionFailure& failure,
    std::chrono::milliseconds bound)
{
    const int connection = connectTo(socketPath_);
    if (connection < 0) {
        failure.message = std::string("cannot connect to the provider: ") + std::strerror(errno);
        return std::nullopt;
    }
    std::optional<nlohmann::json> answer;
    std::string received;
    if (sendLine(connection, {{"id", 1}, {"method", method}, {"token", token_}}, failure)) {
        if (const auto line = readLineFrom(connection, received, bound, RequestWait{}, failure)) {
            answer = nlohmann::json::parse(*line, nullptr, false);
            if (answer->is_discarded()) {
                answer.reset();
                failure.message = "the provider's answer is not JSON";
            }
        } else if (failure.message.empty()) {
            failure.message = "no answer from the provider";
        }
    }
    close(connection);
    return answer;
}

bool ProviderSession::providerRunning()
{
    if (providerPid_ <= 0)
        return false;
    int status = 0;
    if (waitpid(providerPid_, &status, WNOHANG) != providerPid_)
        return true;
    exitDescription_ = WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                                         : "signal " + std::to_string(WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    providerPid_ = -1;
    return false;
}


} // namespace orvane::client
