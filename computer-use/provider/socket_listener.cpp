#include "socket_listener.hpp"

#include "authenticated_connection_hangup_monitor.hpp"
#include "core/protocol/constant_time_equals.hpp"
#include "core/protocol/provider_constants.hpp"
#include "core/protocol/provider_error.hpp"
#include "core/protocol/request_handling.hpp"
#include "core/protocol/response_envelope.hpp"
#include "core/protocol/unix_socket_path_safety.hpp"
#include "socket_line_reader.hpp"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace orvane {

namespace {

constexpr auto acceptRetryDelay = std::chrono::milliseconds(50);
// An accept failure that repeats (out of descriptors) is reported once, then at most this often
// with how many times it came back meanwhile, instead of a line every retry.
constexpr auto acceptFailureReportInterval = std::chrono::seconds(5);

// The accept thread's own record of the failures it reported.
class AcceptFailureReport {
public:
    // The line to write for this failure, or nothing while it only repeats.
    std::optional<std::string> failed(int error, std::chrono::steady_clock::time_point now)
    {
        if (error == lastError_ && now - lastReport_ < acceptFailureReportInterval) {
            ++repeats_;
            return std::nullopt;
        }
        std::string line = std::string("computer-use socket accept failed: ") + std::strerror(error);
        if (error == lastError_ && repeats_ > 0)
            line += " (again " + std::to_string(repeats_) + " times since it was last reported)";
        line += "\n";
        lastError_ = error;
        lastReport_ = now;
        repeats_ = 0;
        return line;
    }
    void accepted() { lastError_ = 0; }

private:
    int lastError_ = 0;
    std::chrono::steady_clock::time_point lastReport_{};
    std::size_t repeats_ = 0;
};

bool peerRunsAsThisUser(int descriptor)
{
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == getuid();
}

} // namespace

SocketListener::SocketListener(std::string socketPath, std::optional<std::string> token, MethodHandler& provider, Callbacks callbacks)
    : socketPath_(std::move(socketPath)), token_(std::move(token)), provider_(provider), callbacks_(std::move(callbacks)),
      requestBytes_(ProviderConstants::maxBufferedRequestBytes)
{
}

SocketListener::~SocketListener()
{
    isEnding_.store(true);
    stop();
    if (acceptThread_.joinable())
        acceptThread_.join();
    std::map<std::uint64_t, Connection> remaining;
    {
        std::lock_guard lock(connectionsLock_);
        for (auto& [id, connection] : connections_) {
            if (connection.descriptor >= 0)
                shutdown(connection.descriptor, SHUT_RDWR);
        }
        remaining.swap(connections_);
    }
    for (auto& [id, connection] : remaining)
        connection.thread.join();
}

void SocketListener::failStart(int descriptor)
{
    close(descriptor);
    std::lock_guard lock(stateLock_);
    socketFd_ = -1;
}

void SocketListener::start()
{
    const int descriptor = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0)
        throw ProviderError::coded("accessibility_error", "failed to create computer-use socket");
    {
        std::lock_guard lock(stateLock_);
        socketFd_ = descriptor;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socketPath_.size() > maxSocketPathBytes) {
        failStart(descriptor);
        throw ProviderError::coded("invalid_argument", "computer-use socket path is too long");
    }
    std::memcpy(address.sun_path, socketPath_.data(), socketPath_.size());
    if (bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int bindErrno = errno;
        const std::string reason = std::strerror(bindErrno);
        failStart(descriptor);
        struct stat existing {};
        std::optional<mode_t> existingMode;
        if (lstat(socketPath_.c_str(), &existing) == 0)
            existingMode = existing.st_mode;
        if (UnixSocketPathSafety::shouldRejectExistingPathAfterBindFailure(bindErrno, existingMode))
            throw ProviderError::coded("invalid_argument", "refusing to replace non-socket file at computer-use socket path");
        throw ProviderError::coded("accessibility_error", "failed to bind computer-use socket: " + reason);
    }
    chmod(socketPath_.c_str(), 0600);
    if (listen(descriptor, listenBacklog) != 0) {
        const std::string reason = std::strerror(errno);
        failStart(descriptor);
        throw ProviderError::coded("accessibility_error", "failed to listen on computer-use socket: " + reason);
    }
    acceptThread_ = std::thread([this] { acceptLoop(); });
}

void SocketListener::stop()
{
    int descriptor;
    {
        std::lock_guard lock(stateLock_);
        isStopped_ = true;
        descriptor = socketFd_;
        socketFd_ = -1;
    }
    if (descriptor >= 0) {
        // shutdown wakes a thread blocked in accept; close alone would not on Linux.
        shutdown(descriptor, SHUT_RDWR);
        close(descriptor);
    }
}

void SocketListener::acceptLoop()
{
    AcceptFailureReport failures;
    for (;;) {
        int listening;
        {
            std::lock_guard lock(stateLock_);
            if (isStopped_ || socketFd_ < 0)
                return;
            listening = socketFd_;
        }
        const int descriptor = accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
        if (descriptor < 0) {
            const int acceptErrno = errno;
            {
                std::lock_guard lock(stateLock_);
                if (isStopped_)
                    return;
            }
            if (acceptErrno == EINTR)
                continue;
            if (acceptErrno == EBADF || acceptErrno == EINVAL)
                return;
            if (const auto line = failures.failed(acceptErrno, std::chrono::steady_clock::now()))
                callbacks_.writeDiagnostic(*line);
            std::this_thread::sleep_for(acceptRetryDelay);
            continue;
        }
        failures.accepted();
        std::uint64_t id;
        {
            std::lock_guard lock(sessionLock_);
            if (lastConnectionID_ == std::numeric_limits<std::uint64_t>::max()) {
                id = 0;
            } else {
                id = ++lastConnectionID_;
            }
        }
        if (id == 0) {
            callbacks_.writeDiagnostic("computer-use socket exhausted connection identities\n");
            close(descriptor);
            continue;
        }
        reapFinishedConnections();
        std::lock_guard lock(connectionsLock_);
        auto& connection = connections_[id];
        connection.descriptor = descriptor;
        connection.thread = std::thread([this, id, descriptor] { connectionLoop(AgentSessionConnectionID{id}, descriptor); });
    }
}

void SocketListener::reapFinishedConnections()
{
    std::map<std::uint64_t, Connection> finished;
    {
        std::lock_guard lock(connectionsLock_);
        for (auto it = connections_.begin(); it != connections_.end();) {
            if (it->second.finished) {
                finished.insert(connections_.extract(it++));
            } else {
                ++it;
            }
        }
    }
    for (auto& [id, connection] : finished)
        connection.thread.join();
}

void SocketListener::closeConnection(std::uint64_t id, int descriptor)
{
    std::lock_guard lock(connectionsLock_);
    close(descriptor);
    if (auto connection = connections_.find(id); connection != connections_.end()) {
        connection->second.descriptor = -1;
        connection->second.finished = true;
    }
}

void SocketListener::connectionLoop(AgentSessionConnectionID id, int descriptor)
{
    const bool authorizedPeer = peerRunsAsThisUser(descriptor);
    bool authenticated = false;
    std::unique_ptr<AuthenticatedConnectionHangupMonitor> monitor;
    SocketLineReader reader(descriptor, ProviderConstants::maxSocketLineBytes, requestBytes_, callbacks_.writeDiagnostic);

    auto disconnectFromSession = [this, id] {
        bool closed;
        {
            std::lock_guard lock(sessionLock_);
            closed = sessionOwnership_.disconnect(id);
        }
        if (closed)
            callbacks_.onSessionClosed();
    };

    // Returns whether to keep reading.
    auto handleLine = [&](const std::string& line) {
        auto decoded = decodeRequestLine(line, line.capacity() - line.size());
        if (auto* malformed = std::get_if<MalformedRequest>(&decoded)) {
            if (auto encoded = ResponseEnvelope::encodeLine(malformedRequestAnswer(*malformed)))
                writeAll(descriptor, *encoded);
            return true;
        }
        const auto& request = std::get<Request>(decoded);
        if (!authenticated && authorizedPeer && (!token_ || constantTimeEquals(request.token, *token_))) {
            std::string error;
            monitor = AuthenticatedConnectionHangupMonitor::create(descriptor, {disconnectFromSession, {}}, error);
            if (!monitor) {
                callbacks_.writeDiagnostic("computer-use owner monitor failed: " + error + "\n");
                return false;
            }
            AgentSessionRegistration registration;
            {
                std::lock_guard lock(sessionLock_);
                registration = sessionOwnership_.registerConnection(id, true);
            }
            if (registration == AgentSessionRegistration::rejected) {
                monitor.reset();
                return false;
            }
            authenticated = true;
            monitor->start();
            if (registration == AgentSessionRegistration::claimed)
                callbacks_.onSessionClaimed();
        }
        const RequestContext context{provider_, providerLock_, token_, authorizedPeer};
        const auto handled = handleRequest(context, request);
        if (auto encoded = ResponseEnvelope::encodeLine(handled.answer))
            writeAll(descriptor, *encoded);
        if (handled.terminationRequested)
            callbacks_.requestTermination();
        return true;
    };

    // A line may already sit in the reader's buffer when the listener ends; it is not handled.
    while (auto line = reader.readLine()) {
        if (isEnding_.load() || !handleLine(*line))
            break;
    }
    monitor.reset();
    if (authenticated)
        disconnectFromSession();
    closeConnection(id.rawValue, descriptor);
}

} // namespace orvane
