#pragma once
// A D-Bus connection over a Unix socket, owned by one thread, for sending many method calls at
// once and collecting their replies. Queued calls are written together and replies are read in
// large chunks, so a batch costs a few system calls instead of several per call, and nothing
// passes through a worker thread or a main context. Messages are encoded and decoded by
// DBusWire.
//
// Only single "unix:" addresses are accepted (a path or an abstract name, optionally the
// server's guid): never a transport that starts a program or reaches the network. The client
// authenticates as its own user (EXTERNAL); on a message bus it then says Hello.
//
// Not thread-safe: one thread uses a socket at a time.

#include "linux/dbus/dbus_wire.hpp"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace orvane {

class DBusSocket {
public:
    // Connecting, authenticating and (on a bus) the Hello call give up after this long.
    static constexpr int connectTimeoutMilliseconds = 500;
    // A message announcing more than this is taken for a broken stream.
    static constexpr std::size_t maxMessageBytes = 64u << 20;
    // Bytes read from the socket at a time.
    static constexpr std::size_t readChunkBytes = 64u << 10;

    enum class Peer {
        messageBus,
        application,
    };

    struct UnixAddress {
        std::string path;
        bool abstract = false;
    };
    // The socket an address names, when it is a single "unix:" address with a path or an
    // abstract name (values may be %-escaped) and at most a guid besides.
    static std::optional<UnixAddress> parseAddress(std::string_view address);

    // Null, with the reason in `error`, when the address is not acceptable or connecting fails.
    static std::unique_ptr<DBusSocket> open(std::string_view address, Peer peer, std::string& error);

    ~DBusSocket();
    DBusSocket(const DBusSocket&) = delete;
    DBusSocket& operator=(const DBusSocket&) = delete;

    // The process at the other end, as the kernel reports it; -1 when unknown.
    pid_t peerPid() const;
    bool isBroken() const { return broken_; }
    // Not broken, and the peer has not hung up since the last exchange.
    bool isOpen() const;

    // Gives the call the next serial and queues it for writing; the serial, or nothing (with the
    // reason) when the call cannot be encoded or the connection is broken.
    std::optional<std::uint32_t> queue(const DBusWire::MethodCall& call, std::string& error);
    // Writes what it can of the queued messages without waiting; false once the connection is
    // broken.
    bool flush();
    // Writes what it can of the queued messages, then waits until something arrives or `until`,
    // and appends every complete message read to `received`. False once the connection is
    // broken (closed by the peer, a read or write error, or a malformed stream).
    bool exchange(std::chrono::steady_clock::time_point until, std::vector<DBusWire::Message>& received);

private:
    explicit DBusSocket(int descriptor);
    bool authenticate(std::chrono::steady_clock::time_point deadline, std::string& error);
    bool sayHello(std::chrono::steady_clock::time_point deadline, std::string& error);
    // Writes one handshake line (nothing else is queued then), waiting for the socket up to `deadline`.
    bool writeAll(std::string_view text, std::chrono::steady_clock::time_point deadline);
    // Writes queued bytes until done or the socket would block.
    bool writeQueued();
    // Reads until the socket would block (at most a few chunks); false on end or error.
    bool readAvailable();
    // Moves the complete messages in the read buffer to `received`.
    bool takeMessages(std::vector<DBusWire::Message>& received);
    void breakOff();

    int descriptor_;
    bool broken_ = false;
    std::uint32_t nextSerial_ = 1;
    std::vector<std::uint8_t> unsent_;
    std::size_t sentOffset_ = 0;
    std::vector<std::uint8_t> unread_;
    std::size_t readOffset_ = 0;
};

} // namespace orvane
