#pragma once
// A D-Bus peer in the test's own process: a GDBus server on a private socket in a fresh temporary
// folder, run by a thread of its own with its own main context. The test says what each new
// connection exports (`onConnection`, on the server's thread) and may run work on that thread
// (`invoke`); the connections are kept until the server stops. Destroying it stops the loop, lets
// `beforeStop` answer what is still held, drops the connections and removes the folder.

#include "linux/runtime/glib_handles.hpp"

#include <gio/gio.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace orvane::testing {

class GDBusTestServer {
public:
    using ConnectionHandler = std::function<void(GDBusConnection* connection)>;

    // `name` names the temporary folder ("orvane-NAME-XXXXXX") and the socket in it.
    GDBusTestServer(const std::string& name, ConnectionHandler onConnection, std::function<void()> beforeStop = {})
        : onConnection_(std::move(onConnection)), beforeStop_(std::move(beforeStop))
    {
        std::string folder = (std::filesystem::temp_directory_path() / ("orvane-" + name + "-XXXXXX")).string();
        if (mkdtemp(folder.data()))
            folder_ = folder;
        address_ = "unix:path=" + folder_ + "/" + name;
        context_ = g_main_context_new();
        loop_ = g_main_loop_new(context_, FALSE);
        std::promise<bool> started;
        auto listening = started.get_future();
        thread_ = std::thread([this, &started] { serve(started); });
        listening_ = listening.get();
    }

    ~GDBusTestServer()
    {
        g_main_context_invoke(
            context_,
            [](gpointer loop) -> gboolean {
                g_main_loop_quit(static_cast<GMainLoop*>(loop));
                return G_SOURCE_REMOVE;
            },
            loop_);
        thread_.join();
        g_main_loop_unref(loop_);
        g_main_context_unref(context_);
        std::filesystem::remove_all(folder_);
    }

    GDBusTestServer(const GDBusTestServer&) = delete;
    GDBusTestServer& operator=(const GDBusTestServer&) = delete;

    bool listening() const { return listening_; }
    const std::string& address() const { return address_; }

    // Runs `work` on the server's thread, soon; it returns at once.
    void invoke(std::function<void()> work)
    {
        auto* owned = new std::function<void()>(std::move(work));
        g_main_context_invoke_full(
            context_, G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                (*static_cast<std::function<void()>*>(data))();
                return G_SOURCE_REMOVE;
            },
            owned, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    }

    // Closes every connection to the server; on the server's thread.
    void closeConnections()
    {
        invoke([this] {
            for (auto* connection : connections_)
                g_dbus_connection_close(connection, nullptr, nullptr, nullptr);
        });
    }

private:
    void serve(std::promise<bool>& started)
    {
        g_main_context_push_thread_default(context_);
        OwnedChars guid(g_dbus_generate_guid());
        GDBusServer* server = g_dbus_server_new_sync(address_.c_str(), G_DBUS_SERVER_FLAGS_NONE, guid.get(), nullptr, nullptr, nullptr);
        if (server) {
            g_signal_connect(server, "new-connection", G_CALLBACK(&GDBusTestServer::onNewConnection), this);
            g_dbus_server_start(server);
        }
        started.set_value(server != nullptr);
        if (server) {
            g_main_loop_run(loop_);
            g_dbus_server_stop(server);
            if (beforeStop_)
                beforeStop_();
            for (auto* connection : connections_)
                g_object_unref(connection);
            g_object_unref(server);
        }
        // Whatever the closed connections still had to dispatch ends here.
        while (g_main_context_iteration(context_, FALSE)) {
        }
        g_main_context_pop_thread_default(context_);
    }

    static gboolean onNewConnection(GDBusServer*, GDBusConnection* connection, gpointer data)
    {
        auto& self = *static_cast<GDBusTestServer*>(data);
        self.onConnection_(connection);
        self.connections_.push_back(G_DBUS_CONNECTION(g_object_ref(connection)));
        return TRUE;
    }

    ConnectionHandler onConnection_;
    std::function<void()> beforeStop_;
    std::string folder_;
    std::string address_;
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    std::thread thread_;
    bool listening_ = false;
    std::vector<GDBusConnection*> connections_;
};

} // namespace orvane::testing
