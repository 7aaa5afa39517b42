#include "dbus_call_pipeline.hpp"

#include <algorithm>
#include <utility>
#include <vector>

namespace orvane {

DBusCallPipeline::DBusCallPipeline(DBusSocket& socket, std::atomic<std::uint64_t>& callCounter)
    : socket_(socket)
    , callCounter_(callCounter)
{
}

DBusCallPipeline::~DBusCallPipeline()
{
    // Handlers must never outlive the pipeline: cancel whatever is still out.
    queued_.clear();
    failAll(G_IO_ERROR, G_IO_ERROR_CANCELLED, "the pipeline gave up on the call");
}

void DBusCallPipeline::submit(std::string bus, std::string path, const char* interface, const char* method, OwnedVariant arguments,
    const char* replyType, int timeoutMilliseconds, ReplyHandler handler)
{
    queued_.push_back({std::move(bus), std::move(path), interface, method, std::move(arguments), replyType, timeoutMilliseconds,
        std::move(handler)});
}

void DBusCallPipeline::fail(Pending pending, GQuark domain, int code, const char* message)
{
    GError* error = g_error_new_literal(domain, code, message);
    pending.handler(nullptr, error);
    g_error_free(error);
}

void DBusCallPipeline::sendQueued()
{
    while (pending_.size() < static_cast<std::size_t>(maxCallsInFlight) && !queued_.empty()) {
        Call call = std::move(queued_.front());
        queued_.pop_front();
        // A peer-to-peer connection has no bus names: its calls name no destination.
        OwnedMessage message(g_dbus_message_new_method_call(call.bus.empty() ? nullptr : call.bus.c_str(), call.path.c_str(), call.interface,
            call.method));
        if (call.arguments)
            g_dbus_message_set_body(message.get(), call.arguments.get());
        g_dbus_message_set_flags(message.get(), G_DBUS_MESSAGE_FLAGS_NO_AUTO_START);
        call.arguments.reset();
        ++callCounter_;
        std::string reason;
        const auto serial = socket_.queue(message.get(), reason);
        if (!serial) {
            fail({call.replyType, {}, std::move(call.handler)}, G_IO_ERROR, G_IO_ERROR_FAILED, reason.c_str());
            continue;
        }
        pending_.emplace(*serial, Pending{call.replyType,
                                      std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(call.timeoutMilliseconds, 0)),
                                      std::move(call.handler)});
    }
}

std::chrono::steady_clock::time_point DBusCallPipeline::expireOverdue(std::chrono::steady_clock::time_point now)
{
    auto earliest = std::chrono::steady_clock::time_point::max();
    std::vector<guint32> overdue;
    for (const auto& [serial, pending] : pending_) {
        if (pending.expiry <= now)
            overdue.push_back(serial);
        else
            earliest = std::min(earliest, pending.expiry);
    }
    for (const auto serial : overdue) {
        auto node = pending_.extract(serial);
        fail(std::move(node.mapped()), G_IO_ERROR, G_IO_ERROR_TIMED_OUT, "the call timed out");
    }
    return earliest;
}

void DBusCallPipeline::failAll(GQuark domain, int code, const char* message)
{
    auto ended = std::move(pending_);
    pending_.clear();
    for (auto& [serial, pending] : ended)
        fail(std::move(pending), domain, code, message);
}

void DBusCallPipeline::handleReply(GDBusMessage* message)
{
    const auto type = g_dbus_message_get_message_type(message);
    if (type != G_DBUS_MESSAGE_TYPE_METHOD_RETURN && type != G_DBUS_MESSAGE_TYPE_ERROR)
        return;
    auto node = pending_.extract(g_dbus_message_get_reply_serial(message));
    if (node.empty())
        return;
    auto& pending = node.mapped();
    GError* error = nullptr;
    if (g_dbus_message_to_gerror(message, &error)) {
        pending.handler(nullptr, error);
        g_error_free(error);
        return;
    }
    GVariant* body = g_dbus_message_get_body(message);
    OwnedVariant reply = body ? sharedVariant(body) : ownedVariant(g_variant_new_tuple(nullptr, 0));
    if (pending.replyType && !g_variant_is_of_type(reply.get(), G_VARIANT_TYPE(pending.replyType))) {
        fail(std::move(pending), G_IO_ERROR, G_IO_ERROR_INVALID_ARGUMENT, "the reply has another type");
        return;
    }
    pending.handler(std::move(reply), nullptr);
}

bool DBusCallPipeline::drain(std::chrono::steady_clock::time_point deadline)
{
    std::vector<OwnedMessage> received;
    while (true) {
        sendQueued();
        if (pending_.empty())
            return !socket_.isBroken();
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            queued_.clear();
            failAll(G_IO_ERROR, G_IO_ERROR_CANCELLED, "the pipeline gave up on the call");
            return false;
        }
        const auto wakeAt = std::min(deadline, expireOverdue(now));
        const bool open = socket_.exchange(wakeAt, received);
        for (const auto& message : received)
            handleReply(message.get());
        received.clear();
        if (!open) {
            // Nothing more will be answered: what is out or still queued fails.
            failAll(G_IO_ERROR, G_IO_ERROR_CLOSED, "the connection closed");
            for (auto& call : std::exchange(queued_, {}))
                fail({call.replyType, {}, std::move(call.handler)}, G_IO_ERROR, G_IO_ERROR_CLOSED, "the connection closed");
            return false;
        }
    }
}

} // namespace orvane
