#include "linux/dbus/dbus_socket.hpp"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <cstdint>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace orvane {

namespace {

// An authentication reply line longer than this is taken for a broken server.
constexpr std::size_t maxAuthenticationLineBytes = 512;

std::vector<std::string_view> split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const auto end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            return parts;
        start = end + 1;
    }
}

int hexDigit(char digit)
{
    if (digit >= '0' && digit <= '9')
        return digit - '0';
    if (digit >= 'a' && digit <= 'f')
        return digit - 'a' + 10;
    if (digit >= 'A' && digit <= 'F')
        return digit - 'A' + 10;
    return -1;
}

// An address value with its %XX escapes decoded; nothing when an escape is malformed.
std::optional<std::string> unescaped(std::string_view value)
{
    std::string text;
    for (std::size_t index = 0; index < value.size(); ++index) {
        if (value[index] != '%') {
            text.push_back(value[index]);
            continue;
        }
        if (index + 2 >= value.size())
            return std::nullopt;
        const int high = hexDigit(value[index + 1]);
        const int low = hexDigit(value[index + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        text.push_back(static_cast<char>(high * 16 + low));
        index += 2;
    }
    return text;
}

// Milliseconds from now until `until`, rounded up, for poll(); 0 once it has passed.
int millisecondsUntil(std::chrono::steady_clock::time_point until)
{
    const auto left = until - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero())
        return 0;
    const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return static_cast<int>(std::min<long long>(milliseconds, 60'000));
}

// The events that came before `until` (0 when none did), retried when a signal interrupts.
short waitFor(int descriptor, short events, std::chrono::steady_clock::time_point until)
{
    for (;;) {
        pollfd watched{descriptor, events, 0};
        const int ready = poll(&watched, 1, millisecondsUntil(until));
        if (ready > 0)
            return watched.revents;
        if (ready == 0 || errno != EINTR)
            return 0;
    }
}

} // namespace

std::optional<DBusSocket::UnixAddress> DBusSocket::parseAddress(std::string_view address)
{
    constexpr std::string_view transport = "unix:";
    if (!address.starts_with(transport))
        return std::nullopt;
    std::optional<UnixAddress> place;
    for (const auto pair : split(address.substr(transport.size()), ',')) {
        const auto equals = pair.find('=');
        if (equals == std::string_view::npos || equals == 0 || equals + 1 == pair.size())
            return std::nullopt;
        const auto key = pair.substr(0, equals);
        const auto value = pair.substr(equals + 1);
        // A second address would be tried when the first fails: none is accepted.
        if (value.find(';') != std::string_view::npos)
            return std::nullopt;
        if (key == "path" || key == "abstract") {
            auto path = unescaped(value);
            if (place || !path || path->empty() || path->find('\0') != std::string::npos)
                return std::nullopt;
            place = UnixAddress{std::move(*path), key == "abstract"};
        } else if (key != "guid") {
            return std::nullopt;
        }
    }
    return place;
}

DBusSocket::DBusSocket(int descriptor) : descriptor_(descriptor) {}

DBusSocket::~DBusSocket()
{
    close(descriptor_);
}

std::unique_ptr<DBusSocket> DBusSocket::open(std::string_view address, Peer peer, std::string& error)
{
    const auto place = parseAddress(address);
    if (!place) {
        error = "not a single Unix socket address";
        return nullptr;
    }
    sockaddr_un target{};
    target.sun_family = AF_UNIX;
    const std::size_t offset = place->abstract ? 1 : 0;
    if (place->path.size() + offset >= sizeof(target.sun_path)) {
        error = "the socket path is too long";
        return nullptr;
    }
    std::memcpy(target.sun_path + offset, place->path.data(), place->path.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + place->path.size() + (place->abstract ? 0 : 1));
    const int descriptor = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (descriptor < 0) {
        error = std::string("no socket: ") + std::strerror(errno);
        return nullptr;
    }
    std::unique_ptr<DBusSocket> opened(new DBusSocket(descriptor));
    // A Unix socket connects at once or not at all (EAGAIN: the server's queue is full).
    if (connect(descriptor, reinterpret_cast<const sockaddr*>(&target), length) != 0) {
        error = std::string("cannot connect: ") + std::strerror(errno);
        return nullptr;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(connectTimeoutMilliseconds);
    if (!opened->authenticate(deadline, error))
        return nullptr;
    if (peer == Peer::messageBus && !opened->sayHello(deadline, error))
        return nullptr;
    return opened;
}

pid_t DBusSocket::peerPid() const
{
    ucred credentials{};
    socklen_t size = sizeof(credentials);
    if (getsockopt(descriptor_, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || credentials.pid <= 0)
        return -1;
    return credentials.pid;
}

bool DBusSocket::isOpen() const
{
    if (broken_)
        return false;
    pollfd watched{descriptor_, 0, 0};
    return poll(&watched, 1, 0) == 0 || !(watched.revents & (POLLHUP | POLLERR | POLLNVAL));
}

bool DBusSocket::authenticate(std::chrono::steady_clock::time_point deadline, std::string& error)
{
    // A nul byte first (where credentials would be passed), then EXTERNAL with the user id in hex.
    const std::string user = std::to_string(getuid());
    std::string request(1, '\0');
    request += "AUTH EXTERNAL ";
    static constexpr char digits[] = "0123456789abcdef";
    for (const unsigned char byte : user) {
        request.push_back(digits[byte >> 4]);
        request.push_back(digits[byte & 0xf]);
    }
    request += "\r\n";
    if (!writeAll(request, deadline)) {
        error = "the server took no authentication";
        return false;
    }
    // The reply is one line; whatever follows it already belongs to the message stream.
    for (;;) {
        constexpr std::string_view lineEnd = "\r\n";
        const auto begin = unread_.begin();
        const auto found = std::search(begin, unread_.end(), lineEnd.begin(), lineEnd.end());
        if (found != unread_.end()) {
            const std::string line(begin, found);
            unread_.erase(begin, found + 2);
            if (!line.starts_with("OK ")) {
                error = "the server refused authentication: " + line;
                return false;
            }
            break;
        }
        if (unread_.size() > maxAuthenticationLineBytes || !(waitFor(descriptor_, POLLIN, deadline) & (POLLIN | POLLHUP | POLLERR))
            || !readAvailable()) {
            error = "the server did not accept the authentication in time";
            return false;
        }
    }
    if (!writeAll("BEGIN\r\n", deadline)) {
        error = "the server took no authentication";
        return false;
    }
    return true;
}

bool DBusSocket::writeAll(std::string_view text, std::chrono::steady_clock::time_point deadline)
{
    unsent_.assign(text.begin(), text.end());
    while (!unsent_.empty()) {
        if (!writeQueued() || (!unsent_.empty() && !(waitFor(descriptor_, POLLOUT, deadline) & POLLOUT)))
            return false;
    }
    return true;
}

bool DBusSocket::sayHello(std::chrono::steady_clock::time_point deadline, std::string& error)
{
    const auto serial = queue(
        {.destination = "org.freedesktop.DBus", .path = "/org/freedesktop/DBus", .interface = "org.freedesktop.DBus", .member = "Hello"},
        error);
    if (!serial)
        return false;
    std::vector<DBusWire::Message> received;
    while (std::chrono::steady_clock::now() < deadline) {
        if (!exchange(deadline, received))
            break;
        for (const auto& message : received) {
            if (message.type == DBusWire::MessageType::methodCall || message.type == DBusWire::MessageType::signal
                || message.replySerial != *serial)
                continue;
            if (message.type == DBusWire::MessageType::methodReturn)
                return true;
            error = "the bus refused Hello";
            return false;
        }
        received.clear();
    }
    error = "the bus did not answer Hello in time";
    return false;
}

std::optional<std::uint32_t> DBusSocket::queue(const DBusWire::MethodCall& call, std::string& error)
{
    if (broken_) {
        error = "the connection is closed";
        return std::nullopt;
    }
    const std::uint32_t serial = nextSerial_;
    if (!DBusWire::appendMethodCall(unsent_, call, serial)) {
        error = "the call cannot be encoded";
        return std::nullopt;
    }
    // Serials run from 1 and never take the value 0, which means none.
    nextSerial_ = nextSerial_ == UINT32_MAX ? 1 : nextSerial_ + 1;
    return serial;
}

bool DBusSocket::writeQueued()
{
    while (sentOffset_ < unsent_.size()) {
        const ssize_t written = send(descriptor_, unsent_.data() + sentOffset_, unsent_.size() - sentOffset_, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (written > 0) {
            sentOffset_ += static_cast<std::size_t>(written);
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        return false;
    }
    unsent_.clear();
    sentOffset_ = 0;
    return true;
}

bool DBusSocket::readAvailable()
{
    // A few chunks at most, so a peer that never stops writing cannot keep the caller here.
    for (int chunk = 0; chunk < 16; ++chunk) {
        const std::size_t had = unread_.size();
        unread_.resize(had + readChunkBytes);
        const ssize_t count = recv(descriptor_, unread_.data() + had, readChunkBytes, MSG_DONTWAIT);
        unread_.resize(had + static_cast<std::size_t>(std::max<ssize_t>(count, 0)));
        if (count > 0) {
            if (static_cast<std::size_t>(count) < readChunkBytes)
                return true;
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        return count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
    return true;
}

bool DBusSocket::takeMessages(std::vector<DBusWire::Message>& received)
{
    while (unread_.size() - readOffset_ >= DBusWire::fixedHeaderBytes) {
        const std::span<const std::uint8_t> available(unread_.data() + readOffset_, unread_.size() - readOffset_);
        const auto needed = DBusWire::messageLength(available);
        if (!needed || *needed > maxMessageBytes)
            return false;
        if (available.size() < *needed)
            break;
        auto message = DBusWire::decode(available.first(*needed));
        if (!message)
            return false;
        received.push_back(std::move(*message));
        readOffset_ += *needed;
    }
    if (readOffset_ == unread_.size()) {
        unread_.clear();
        readOffset_ = 0;
    } else if (readOffset_ > unread_.size() / 2) {
        unread_.erase(unread_.begin(), unread_.begin() + static_cast<std::ptrdiff_t>(readOffset_));
        readOffset_ = 0;
    }
    return true;
}

void DBusSocket::breakOff()
{
    broken_ = true;
    unsent_.clear();
    sentOffset_ = 0;
}

bool DBusSocket::flush()
{
    if (broken_)
        return false;
    if (!writeQueued()) {
        breakOff();
        return false;
    }
    return true;
}

bool DBusSocket::exchange(std::chrono::steady_clock::time_point until, std::vector<DBusWire::Message>& received)
{
    if (broken_)
        return false;
    const std::size_t had = received.size();
    for (;;) {
        if (!writeQueued() || !takeMessages(received)) {
            breakOff();
            return false;
        }
        if (received.size() > had)
            return true;
        const short events = static_cast<short>(POLLIN | (unsent_.empty() ? 0 : POLLOUT));
        const short ready = waitFor(descriptor_, events, until);
        if (!ready)
            return true;
        if (ready & (POLLIN | POLLHUP | POLLERR)) {
            const bool open = readAvailable();
            if (!takeMessages(received) || !open) {
                breakOff();
                return false;
            }
            if (received.size() > had)
                return true;
        }
    }
}

} // namespace orvane
