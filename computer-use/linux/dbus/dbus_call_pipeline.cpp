#include "linux/dbus/dbus_call_pipeline.hpp"

#include <algorithm>
#include <utility>
#include <vector>

namespace orvane {

DBusCallPipeline::DBusCallPipeline(DBusSocket& socket, DBusCallTally& callCounter) : socket_(socket), callCounter_(callCounter) {}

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
    if (queued_.size() >= sendBatchCalls) {
        sendQueued();
        socket_.flush();
    }
}

void DBusCallPipeline::fail(Pending&& pending, GQuark domain, int code, const char* message)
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
        callCounter_.count(call.interface, call.method);
        std::string reason;
        // A peer-to-peer connection has no bus names: its calls name no destination.
        const auto serial = socket_.queue(
            {.destination = call.bus, .path = call.path, .interface = call.interface, .member = call.method, .arguments = call.arguments.get()},
            reason);
        call.arguments.reset();
        if (!serial) {
            fail({call.replyType, {}, std::move(call.handler)}, G_IO_ERROR, G_IO_ERROR_FAILED, reason.c_str());
            continue;
        }
        const auto expiry = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(call.timeoutMilliseconds, 0));
        nextExpiry_ = std::min(nextExpiry_, expiry);
        pending_.emplace(*serial, Pending{call.replyType, expiry, std::move(call.handler)});
    }
}

std::chrono::steady_clock::time_point DBusCallPipeline::expireOverdue(std::chrono::steady_clock::time_point now)
{
    if (now < nextExpiry_)
        return nextExpiry_;
    auto earliest = std::chrono::steady_clock::time_point::max();
    std::vector<guint32> overdue;
    for (const auto& [serial, pending] : pending_) {
        if (pending.expiry <= now)
            overdue.push_back(serial);
        else
            earliest = std::min(earliest, pending.expiry);
    }
    nextExpiry_ = earliest;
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

void DBusCallPipeline::handleReply(DBusWire::Message& message)
{
    if (message.type != DBusWire::MessageType::methodReturn && message.type != DBusWire::MessageType::error)
        return;
    auto node = pending_.extract(message.replySerial);
    if (node.empty())
        return;
    auto& pending = node.mapped();
    if (message.type == DBusWire::MessageType::error) {
        // The error's text is its first argument, when that is a string.
        OwnedVariant first(g_variant_n_children(message.body.get()) > 0 ? g_variant_get_child_value(message.body.get(), 0) : nullptr);
        const bool hasText = first && g_variant_is_of_type(first.get(), G_VARIANT_TYPE_STRING);
        GError* error = g_dbus_error_new_for_dbus_error(message.errorName.c_str(), hasText ? g_variant_get_string(first.get(), nullptr) : "");
        pending.handler(nullptr, error);
        g_error_free(error);
        return;
    }
    OwnedVariant reply = std::move(message.body);
    if (pending.replyType && !g_variant_is_of_type(reply.get(), G_VARIANT_TYPE(pending.replyType))) {
        fail(std::move(pending), G_IO_ERROR, G_IO_ERROR_INVALID_ARGUMENT, "the reply has another type");
        return;
    }
    pending.handler(std::move(reply), nullptr);
}

bool DBusCallPipeline::drain(std::chrono::steady_clock::time_point deadline)
{
    std::vector<DBusWire::Message> received;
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
        for (auto& message : received)
            handleReply(message);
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
