#pragma once
// Many D-Bus method calls in flight on one connection, their replies collected afterwards:
// the latency of a round trip is paid once per batch instead of once per call.
//
// A pipeline runs on the thread that owns it. Its replies never pass through a main context:
// a message filter on the connection's worker thread takes the replies to the pipeline's own
// calls (by serial) and hands them over in a small inbox guarded by its own lock; the owning
// thread sleeps until the inbox holds something and then handles every reply there at once,
// so a batch costs a few wake-ups instead of one per reply. Other users of the connection see
// their messages as before.
//
// At most maxCallsInFlight calls are on the wire at a time (further ones wait in a queue
// bounded by the caller's own budget); every call has its own timeout, and drain() gives up at
// its deadline by cancelling what is still pending (late replies are then dropped by GDBus).

#include "glib_handles.hpp"

#include <gio/gio.h>

#include <atomic>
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

    // Called on the pipeline's thread with the reply, or null and the reason when the call failed.
    using ReplyHandler = std::function<void(OwnedVariant reply, const GError* error)>;

    // `callCounter` counts every call sent (shared with the blocking calls of the same backend).
    DBusCallPipeline(GDBusConnection* connection, std::atomic<std::uint64_t>& callCounter);
    ~DBusCallPipeline();
    DBusCallPipeline(const DBusCallPipeline&) = delete;
    DBusCallPipeline& operator=(const DBusCallPipeline&) = delete;

    // Queues a call; `arguments` may be null (no arguments), `bus` empty on a peer-to-peer
    // connection. The pipeline owns the arguments and the handler until the call has ended.
    void submit(std::string bus, std::string path, const char* interface, const char* method, OwnedVariant arguments,
        const char* replyType, int timeoutMilliseconds, ReplyHandler handler);
    // Sends what is queued and waits until every reply (or failure) has been handled or the
    // deadline passed; after the deadline the remaining calls are cancelled and their handlers
    // see the cancellation. Answers whether everything was answered before the deadline.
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
    struct Inbox;

    void sendQueued();
    // Ends the calls whose own timeout passed; answers the earliest expiry still ahead.
    std::chrono::steady_clock::time_point expireOverdue(std::chrono::steady_clock::time_point now);
    void fail(Pending pending, GQuark domain, int code, const char* message);
    void cancelAll();

    GDBusConnection* connection_;
    std::atomic<std::uint64_t>& callCounter_;
    std::shared_ptr<Inbox> inbox_;
    guint filterId_ = 0;
    std::deque<Call> queued_;
    std::unordered_map<guint32, Pending> pending_;
};

} // namespace orvane
