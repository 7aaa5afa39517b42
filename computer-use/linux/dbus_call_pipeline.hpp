#pragma once
// Many D-Bus method calls in flight on one connection, their replies collected afterwards:
// the latency of a round trip is paid once per batch instead of once per call.
//
// A pipeline runs on the thread that owns it. Replies are dispatched on a private main context
// that the pipeline pushes as the thread's default while it submits and drains, so it never
// touches the GLib main loop of the main thread. At most maxCallsInFlight calls are on the wire
// at a time (further ones wait in a queue bounded by the caller's own budget); every call has
// its own timeout, and drain() gives up at its deadline by cancelling what is still pending.

#include "glib_handles.hpp"

#include <gio/gio.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>

namespace orvane {

class DBusCallPipeline {
public:
    static constexpr int maxCallsInFlight = 256;

    // Called on the pipeline's thread with the reply, or null when the call failed.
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
    struct InFlight;

    void sendQueued();
    static void onReply(GObject* source, GAsyncResult* result, gpointer data);

    GDBusConnection* connection_;
    std::atomic<std::uint64_t>& callCounter_;
    OwnedMainContext context_;
    OwnedObject<GCancellable> cancellable_;
    std::deque<Call> queued_;
    int inFlight_ = 0;
};

} // namespace orvane
