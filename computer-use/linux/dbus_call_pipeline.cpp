#include "dbus_call_pipeline.hpp"

#include <algorithm>

namespace orvane {

struct DBusCallPipeline::InFlight {
    DBusCallPipeline* pipeline;
    ReplyHandler handler;
};

DBusCallPipeline::DBusCallPipeline(GDBusConnection* connection, std::atomic<std::uint64_t>& callCounter)
    : connection_(connection)
    , callCounter_(callCounter)
    , context_(g_main_context_new())
    , cancellable_(g_cancellable_new())
{
}

DBusCallPipeline::~DBusCallPipeline()
{
    // Handlers must never outlive the pipeline: cancel and collect whatever is still out.
    queued_.clear();
    if (inFlight_ > 0)
        drain(std::chrono::steady_clock::now());
}

void DBusCallPipeline::submit(std::string bus, std::string path, const char* interface, const char* method, OwnedVariant arguments,
    const char* replyType, int timeoutMilliseconds, ReplyHandler handler)
{
    queued_.push_back({std::move(bus), std::move(path), interface, method, std::move(arguments), replyType, timeoutMilliseconds,
        std::move(handler)});
}

void DBusCallPipeline::sendQueued()
{
    while (inFlight_ < maxCallsInFlight && !queued_.empty()) {
        Call call = std::move(queued_.front());
        queued_.pop_front();
        ++inFlight_;
        ++callCounter_;
        // A peer-to-peer connection has no bus names: its calls name no destination.
        g_dbus_connection_call(connection_, call.bus.empty() ? nullptr : call.bus.c_str(), call.path.c_str(), call.interface,
            call.method, call.arguments.get(), call.replyType ? G_VARIANT_TYPE(call.replyType) : nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
            call.timeoutMilliseconds, cancellable_.get(), &DBusCallPipeline::onReply, new InFlight{this, std::move(call.handler)});
    }
}

void DBusCallPipeline::onReply(GObject* source, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<InFlight> call(static_cast<InFlight*>(data));
    GError* error = nullptr;
    OwnedVariant reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error));
    --call->pipeline->inFlight_;
    call->handler(std::move(reply), error);
    if (error)
        g_error_free(error);
}

bool DBusCallPipeline::drain(std::chrono::steady_clock::time_point deadline)
{
    // Replies of calls sent while the private context is the thread default come back on it.
    g_main_context_push_thread_default(context_.get());
    // Wakes the blocking iteration below at the deadline: without it a drain would wait for the
    // next reply or for a call's own timeout, however late that is.
    const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    GSource* wake = g_timeout_source_new(static_cast<guint>(std::max<std::chrono::milliseconds::rep>(remaining.count(), 0)));
    g_source_set_callback(wake, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr, nullptr);
    g_source_attach(wake, context_.get());
    bool cancelled = false;
    while (inFlight_ > 0 || (!queued_.empty() && !cancelled)) {
        if (!cancelled)
            sendQueued();
        if (!cancelled && std::chrono::steady_clock::now() >= deadline) {
            cancelled = true;
            queued_.clear();
            g_cancellable_cancel(cancellable_.get());
        }
        if (inFlight_ == 0)
            break;
        if (!g_main_context_iteration(context_.get(), FALSE))
            g_main_context_iteration(context_.get(), TRUE);
    }
    g_source_destroy(wake);
    g_source_unref(wake);
    g_main_context_pop_thread_default(context_.get());
    if (cancelled) {
        // The next drain starts with a fresh cancellable.
        cancellable_.reset(g_cancellable_new());
    }
    return !cancelled;
}

} // namespace orvane
