#pragma once
// Many D-Bus method calls in flight on one connection, their replies collected afterwards:
// the latency of a round trip is paid once per batch instead of once per call.
//
// A pipeline runs on the thread that owns it, over a DBusSocket of its own: queued calls are
// written together and the owning thread reads every reply that has arrived at once, so a batch
// costs a few system calls and wake-ups instead of several per call.
//
// At most maxCallsInFlight calls are on the wire at a time (further ones wait in a queue
// bounded by the caller's own budget); every call has its own timeout, and drain() gives up at
// its deadline by cancelling what is still pending (late replies are then dropped). When the
// connection breaks, every call still out fails.

#include "linux/dbus/dbus_socket.hpp"
#include "linux/runtime/glib_handles.hpp"
#include "linux/dbus/dbus_call_tally.hpp"

#include <gio/gio.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

namespace orvane {

class DBusCallPipeline {
public:
    static constexpr int maxCallsInFlight = 256;
    // Calls are written as soon as this many are queued, so that the peer answers the first
    // while the caller is still working out the rest.
    static constexpr std::size_t sendBatchCalls = 32;

    // Called on the pipeline's thread with the reply, or null and the reason when the call failed.
    using ReplyHandler = std::function<void(OwnedVariant reply, const GError* error)>;

    // `callCounter` counts every call sent (shared with the blocking calls of the same backend).
    DBusCallPipeline(DBusSocket& socket, DBusCallTally& callCounter);
    ~DBusCallPipeline();
    DBusCallPipeline(const DBusCallPipeline&) = delete;
    DBusCallPipeline& operator=(const DBusCallPipeline&) = delete;

    // Queues a call (written once sendBatchCalls are queued, or by drain()); `arguments` may be
    // null (no arguments), `bus` empty on a peer-to-peer connection. The pipeline owns the
    // arguments and the handler until the call has ended.
    void submit(std::string bus, std::string path, const char* interface, const char* method, OwnedVariant arguments, const char* replyType,
        int timeoutMilliseconds, ReplyHandler handler);
    // Sends what is queued and waits until every reply (or failure) has been handled or the
    // deadline passed; after the deadline the remaining calls are cancelled and their handlers
    // see the cancellation. Answers whether everything was answered before the deadline (false
    // once the connection is broken).
    bool drain(std::chrono::steady_clock::time_point deadline);

private:
    struct Call {
        std::string bus;
        std::string path;
        const char* interface;
        const char* method;
        OwnedVariant arguments;
        const char* replyType;
        int timeoutMilliseconds;
        ReplyHandler handler;
    };
    struct Pending {
        const char* replyType;
        std::chrono::steady_clock::time_point expiry;
        ReplyHandler handler;
    };
    void sendQueued();
    // Ends the calls whose own timeout passed; answers the earliest expiry still ahead (or a
    // time no later than it). The calls are looked through only once that time has come.
    std::chrono::steady_clock::time_point expireOverdue(std::chrono::steady_clock::time_point now);
    void fail(Pending&& pending, GQuark domain, int code, const char* message);
    void failAll(GQuark domain, int code, const char* message);
    void handleReply(DBusWire::Message& message);

    DBusSocket& socket_;
    DBusCallTally& callCounter_;
    std::deque<Call> queued_;
    std::unordered_map<guint32, Pending> pending_;
    // No call in pending_ expires before this; a call answered since may have set it early.
    std::chrono::steady_clock::time_point nextExpiry_ = std::chrono::steady_clock::time_point::max();
};

} // namespace orvane
