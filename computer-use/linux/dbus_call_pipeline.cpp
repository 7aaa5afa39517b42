#include "dbus_call_pipeline.hpp"

#include "glib_hand_off.hpp"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <unordered_set>
#include <vector>

namespace orvane {

namespace {

using OwnedMessage = OwnedObject<GDBusMessage>;

} // namespace

// What the connection's worker thread and the owning thread share.
struct DBusCallPipeline::Inbox {
    std::mutex lock;
    std::condition_variable arrived;
    std::unordered_set<guint32> awaited;
    std::vector<OwnedMessage> replies;

    // Runs on the worker thread for every message; keeps the replies to awaited calls. GDBus
    // frees `data` only once no filter call uses it any more, through locks of its own: the
    // hand-off marks show ThreadSanitizer that order.
    static GDBusMessage* filter(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer data)
    {
        if (!incoming)
            return message;
        const auto type = g_dbus_message_get_message_type(message);
        if (type != G_DBUS_MESSAGE_TYPE_METHOD_RETURN && type != G_DBUS_MESSAGE_TYPE_ERROR)
            return message;
        GLibHandOff::receive(data);
        GDBusMessage* passedOn = (**static_cast<std::shared_ptr<Inbox>*>(data)).keepIfAwaited(message);
        GLibHandOff::send(data);
        return passedOn;
    }

    // The message when it answers no awaited call, else nullptr (the inbox keeps it).
    GDBusMessage* keepIfAwaited(GDBusMessage* message)
    {
        {
            std::lock_guard guard(lock);
            if (!awaited.erase(g_dbus_message_get_reply_serial(message)))
                return message;
            replies.emplace_back(message);
        }
        arrived.notify_one();
        return nullptr;
    }
};

DBusCallPipeline::DBusCallPipeline(GDBusConnection* connection, std::atomic<std::uint64_t>& callCounter)
    : connection_(connection)
    , callCounter_(callCounter)
    , inbox_(std::make_shared<Inbox>())
{
    // The filter holds its own reference to the inbox: GDBus may still be running it when the
    // pipeline removes it, and frees the reference only when it is done. The reference reaches
    // the worker thread through GDBus's own lock.
    auto* filterInbox = new std::shared_ptr<Inbox>(inbox_);
    GLibHandOff::send(filterInbox);
    filterId_ = g_dbus_connection_add_filter(connection_, &Inbox::filter, filterInbox, [](gpointer data) {
        GLibHandOff::receive(data);
        delete static_cast<std::shared_ptr<Inbox>*>(data);
    });
}

DBusCallPipeline::~DBusCallPipeline()
{
    // Handlers must never outlive the pipeline: cancel whatever is still out.
    queued_.clear();
    cancelAll();
    g_dbus_connection_remove_filter(connection_, filterId_);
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
        GError* error = nullptr;
        guint32 serial = 0;
        bool sent = false;
        {
            // The reply may come back before send_message returns: the serial is awaited first.
            std::lock_guard guard(inbox_->lock);
            sent = g_dbus_connection_send_message(connection_, message.get(), G_DBUS_SEND_MESSAGE_FLAGS_NONE, &serial, &error);
            if (sent)
                inbox_->awaited.insert(serial);
        }
        if (!sent) {
            call.handler(nullptr, error);
            g_error_free(error);
            continue;
        }
        pending_.emplace(serial, Pending{call.replyType,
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
        {
            std::lock_guard guard(inbox_->lock);
            inbox_->awaited.erase(serial);
        }
        auto node = pending_.extract(serial);
        fail(std::move(node.mapped()), G_IO_ERROR, G_IO_ERROR_TIMED_OUT, "the call timed out");
    }
    return earliest;
}

void DBusCallPipeline::cancelAll()
{
    {
        std::lock_guard guard(inbox_->lock);
        inbox_->awaited.clear();
        inbox_->replies.clear();
    }
    auto cancelled = std::move(pending_);
    pending_.clear();
    for (auto& [serial, pending] : cancelled)
        fail(std::move(pending), G_IO_ERROR, G_IO_ERROR_CANCELLED, "the pipeline gave up on the call");
}

bool DBusCallPipeline::drain(std::chrono::steady_clock::time_point deadline)
{
    std::vector<OwnedMessage> replies;
    while (true) {
        sendQueued();
        if (pending_.empty())
            return true;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            queued_.clear();
            cancelAll();
            return false;
        }
        const auto wakeAt = std::min(deadline, expireOverdue(now));
        {
            std::unique_lock guard(inbox_->lock);
            inbox_->arrived.wait_until(guard, wakeAt, [this] { return !inbox_->replies.empty(); });
            replies.swap(inbox_->replies);
        }
        for (auto& message : replies) {
            auto node = pending_.extract(g_dbus_message_get_reply_serial(message.get()));
            if (node.empty())
                continue;
            auto& pending = node.mapped();
            GError* error = nullptr;
            if (g_dbus_message_to_gerror(message.get(), &error)) {
                pending.handler(nullptr, error);
                g_error_free(error);
                continue;
            }
            GVariant* body = g_dbus_message_get_body(message.get());
            OwnedVariant reply = body ? sharedVariant(body) : ownedVariant(g_variant_new_tuple(nullptr, 0));
            if (pending.replyType && !g_variant_is_of_type(reply.get(), G_VARIANT_TYPE(pending.replyType))) {
                fail(std::move(pending), G_IO_ERROR, G_IO_ERROR_INVALID_ARGUMENT, "the reply has another type");
                continue;
            }
            pending.handler(std::move(reply), nullptr);
        }
        replies.clear();
    }
}

} // namespace orvane
