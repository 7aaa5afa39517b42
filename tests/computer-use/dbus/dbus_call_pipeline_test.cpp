// The D-Bus call pipeline against a peer in this process (a GDBus server on a private socket,
// run by its own thread): calls beyond the in-flight bound wait their turn and are all answered,
// a full batch goes out before the caller drains,
// a call ends at its own timeout, calls cut off by the deadline are cancelled (their late replies are dropped) and the pipeline
// works again afterwards, calls out when the peer hangs up fail at once, and every call's
// arguments and reply handler are released once the call has ended, whichever way it ended.
// And the socket under it: a server that does not complete the handshake leaves no socket.

#include "linux/dbus/dbus_call_pipeline.hpp"
#include "linux/runtime/glib_hand_off.hpp"
#include "support/gdbus_test_server.hpp"

#include <gio/gio.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace orvane {
namespace {

using namespace std::chrono_literals;

constexpr auto releaseBound = 5000ms;
constexpr auto answerBound = 5000ms;
constexpr int callTimeoutMilliseconds = 5000;
constexpr const char* peerPath = "/org/orvane/Peer";
constexpr const char* peerInterface = "org.orvane.Peer";
constexpr const char* peerIntrospection = R"(<node><interface name="org.orvane.Peer">
  <method name="Echo"><arg type="u" direction="in"/><arg type="u" direction="out"/></method>
  <method name="Hold"><arg type="u" direction="in"/><arg type="u" direction="out"/></method>
  <method name="Repeat"><arg type="u" direction="in"/><arg type="s" direction="out"/></method>
</interface></node>)";

// Answers "Echo" at once, "Repeat" with a text of that many letters, and keeps "Hold" calls
// unanswered until answerHeld().
class Peer {
public:
    Peer() : interfaces_(g_dbus_node_info_new_for_xml(peerIntrospection, nullptr)) {}
    ~Peer() { g_dbus_node_info_unref(interfaces_); }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    bool listening() const { return server_.listening(); }
    const std::string& address() const { return server_.address(); }
    int heldCount()
    {
        std::lock_guard guard(lock_);
        return static_cast<int>(held_.size());
    }
    // Answers every held call now, on the peer's thread.
    void answerHeld()
    {
        server_.invoke([this] { answerHeldNow(); });
    }
    // Closes every connection to the peer, on the peer's thread.
    void closeConnections() { server_.closeConnections(); }

private:
    void answerHeldNow()
    {
        std::lock_guard guard(lock_);
        for (auto* invocation : held_)
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", 0u));
        held_.clear();
    }

    void exportOn(GDBusConnection* connection)
    {
        static const GDBusInterfaceVTable vtable = {&Peer::onMethodCall, nullptr, nullptr, {}};
        g_dbus_connection_register_object(connection, peerPath, interfaces_->interfaces[0], &vtable, this, nullptr, nullptr);
    }

    static void onMethodCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* parameters,
        GDBusMethodInvocation* invocation, gpointer data)
    {
        auto& self = *static_cast<Peer*>(data);
        if (std::string_view(method) == "Hold") {
            std::lock_guard guard(self.lock_);
            self.held_.push_back(invocation);
            return;
        }
        guint32 value = 0;
        g_variant_get(parameters, "(u)", &value);
        if (std::string_view(method) == "Repeat") {
            const std::string text(value, static_cast<char>('a' + value % 26));
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(s)", text.c_str()));
            return;
        }
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", value));
    }

    GDBusNodeInfo* interfaces_;
    std::mutex lock_;
    std::vector<GDBusMethodInvocation*> held_;
    // Last: it stops its thread before the rest goes.
    testing::GDBusTestServer server_{"pipeline", [this](GDBusConnection* connection) { exportOn(connection); }, [this] { answerHeldNow(); }};
};

// Arguments "(u)" whose bytes report when the last reference to them is gone.
class ReleaseCounter {
public:
    OwnedVariant arguments(guint32 value)
    {
        auto* data = static_cast<guint32*>(g_malloc(sizeof(guint32)));
        *data = value;
        auto* release = new Release{this, data};
        // GLib's reference counts hand the bytes to whichever thread frees them.
        GLibHandOff::send(release);
        GBytes* bytes = g_bytes_new_with_free_func(data, sizeof(guint32), &ReleaseCounter::onRelease, release);
        auto variant = ownedVariant(g_variant_new_from_bytes(G_VARIANT_TYPE("(u)"), bytes, TRUE));
        g_bytes_unref(bytes);
        ++made_;
        return variant;
    }
    int made() const { return made_; }
    int released() const { return released_.load(); }
    // Waits (bounded) until every argument made so far is released: whichever thread holds the
    // last reference frees it, so the wait tolerates a release that comes a moment late.
    bool allReleased() const
    {
        const auto deadline = std::chrono::steady_clock::now() + releaseBound;
        while (released_.load() < made_ && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
        return released_.load() == made_;
    }

private:
    struct Release {
        ReleaseCounter* counter;
        guint32* data;
    };
    static void onRelease(gpointer data)
    {
        GLibHandOff::receive(data);
        std::unique_ptr<Release> release(static_cast<Release*>(data));
        g_free(release->data);
        ++release->counter->released_;
    }

    int made_ = 0;
    std::atomic<int> released_ = 0;
};

// The calls a request's trace would see, by "interface.member".
class CallsByName final : public CallCounter {
public:
    void countCall(std::string_view interfaceName, std::string_view member) override
    {
        std::lock_guard guard(lock_);
        ++counts_[std::string(interfaceName) + "." + std::string(member)];
    }
    std::map<std::string, std::uint64_t> counts() const
    {
        std::lock_guard guard(lock_);
        return counts_;
    }

private:
    mutable std::mutex lock_;
    std::map<std::string, std::uint64_t> counts_;
};

class DBusCallPipelineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(peer_.listening()) << "the peer could not listen on " << peer_.address();
        std::string error;
        socket_ = DBusSocket::open(peer_.address(), DBusSocket::Peer::application, error);
        ASSERT_TRUE(socket_) << error;
    }

    Peer peer_;
    std::unique_ptr<DBusSocket> socket_;
    CallsByName callsByName_;
    DBusCallTally calls_{&callsByName_};
    ReleaseCounter arguments_;
};

TEST_F(DBusCallPipelineTest, CallsBeyondTheInFlightBoundAreAllAnsweredAndReleased)
{
    constexpr int count = DBusCallPipeline::maxCallsInFlight * 2 + 17;
    auto handlerState = std::make_shared<int>(0);
    std::vector<guint32> answers(count, 0);
    int failures = 0;
    {
        DBusCallPipeline pipeline(*socket_, calls_);
        for (int index = 0; index < count; ++index) {
            pipeline.submit({}, peerPath, peerInterface, "Echo", arguments_.arguments(static_cast<guint32>(index + 1)), "(u)",
                callTimeoutMilliseconds, [&, handlerState, index](OwnedVariant reply, const GError* error) {
                    if (!reply || error) {
                        ++failures;
                        return;
                    }
                    g_variant_get(reply.get(), "(u)", &answers[static_cast<std::size_t>(index)]);
                });
        }
        EXPECT_TRUE(pipeline.drain(std::chrono::steady_clock::now() + answerBound));
        EXPECT_EQ(handlerState.use_count(), 1) << "a reply handler outlived its call";
    }
    EXPECT_EQ(failures, 0);
    for (int index = 0; index < count; ++index)
        ASSERT_EQ(answers[static_cast<std::size_t>(index)], static_cast<guint32>(index + 1)) << "call " << index;
    EXPECT_EQ(calls_.total(), static_cast<std::uint64_t>(count));
    // Every call is counted once, by the member it sent, also those that waited for room on the wire.
    EXPECT_EQ(callsByName_.counts(), (std::map<std::string, std::uint64_t>{{std::string(peerInterface) + ".Echo", count}}));
    EXPECT_TRUE(arguments_.allReleased()) << arguments_.released() << " of " << arguments_.made() << " arguments released";
}

TEST_F(DBusCallPipelineTest, CallsCutOffByTheDeadlineAreCancelledReleasedAndTheirLateRepliesDropped)
{
    constexpr int held = 40;
    constexpr int echoed = 5;
    auto handlerState = std::make_shared<int>(0);
    int cancelled = 0;
    int answered = 0;
    DBusCallPipeline pipeline(*socket_, calls_);
    for (int index = 0; index < held; ++index) {
        pipeline.submit({}, peerPath, peerInterface, "Hold", arguments_.arguments(0), "(u)", callTimeoutMilliseconds,
            [&, handlerState](OwnedVariant reply, const GError* error) {
            EXPECT_FALSE(reply);
            if (error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
                ++cancelled;
        });
    }
    EXPECT_FALSE(pipeline.drain(std::chrono::steady_clock::now() + 200ms));
    EXPECT_EQ(cancelled, held);
    EXPECT_EQ(handlerState.use_count(), 1) << "a cancelled call's handler is still held";

    // The peer answers after the pipeline gave up; then the same pipeline serves new calls.
    peer_.answerHeld();
    for (int index = 0; index < echoed; ++index) {
        pipeline.submit({}, peerPath, peerInterface, "Echo", arguments_.arguments(7), "(u)", callTimeoutMilliseconds,
            [&, handlerState](OwnedVariant reply, const GError*) {
            if (reply)
                ++answered;
        });
    }
    EXPECT_TRUE(pipeline.drain(std::chrono::steady_clock::now() + answerBound));
    EXPECT_EQ(answered, echoed);
    EXPECT_EQ(cancelled, held) << "a late reply reached a handler";
    EXPECT_EQ(handlerState.use_count(), 1);
    EXPECT_TRUE(arguments_.allReleased()) << arguments_.released() << " of " << arguments_.made() << " arguments released";
}

// A full batch of calls is on its way while the caller is still queueing more: the peer holds
// them before anything is drained.
TEST_F(DBusCallPipelineTest, AFullBatchIsSentBeforeTheDrain)
{
    constexpr int batch = static_cast<int>(DBusCallPipeline::sendBatchCalls);
    int answered = 0;
    DBusCallPipeline pipeline(*socket_, calls_);
    for (int index = 0; index < batch; ++index) {
        pipeline.submit({}, peerPath, peerInterface, "Hold", arguments_.arguments(0), "(u)", callTimeoutMilliseconds,
            [&](OwnedVariant reply, const GError*) { answered += reply != nullptr; });
    }
    const auto deadline = std::chrono::steady_clock::now() + answerBound;
    while (peer_.heldCount() < batch && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    EXPECT_EQ(peer_.heldCount(), batch);
    peer_.answerHeld();
    EXPECT_TRUE(pipeline.drain(std::chrono::steady_clock::now() + answerBound));
    EXPECT_EQ(answered, batch);
}

// Each call ends at its own timeout, also one sent after a call that may wait longer; the calls
// still out when the drain's deadline passes are cancelled.
TEST_F(DBusCallPipelineTest, ACallEndsAtItsOwnTimeoutWhileLongerOnesWaitOn)
{
    const auto outcome = [](const GError* error) -> std::string {
        if (!error)
            return "answered";
        if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT))
            return "timed out";
        return g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED) ? "cancelled" : error->message;
    };
    std::string patient;
    std::string hasty;
    std::string echoed;
    DBusCallPipeline pipeline(*socket_, calls_);
    pipeline.submit({}, peerPath, peerInterface, "Hold", arguments_.arguments(0), "(u)", 60000,
        [&](OwnedVariant, const GError* error) { patient = outcome(error); });
    pipeline.submit({}, peerPath, peerInterface, "Hold", arguments_.arguments(0), "(u)", 100,
        [&](OwnedVariant, const GError* error) { hasty = outcome(error); });
    pipeline.submit({}, peerPath, peerInterface, "Echo", arguments_.arguments(3), "(u)", 60000,
        [&](OwnedVariant, const GError* error) { echoed = outcome(error); });
    EXPECT_FALSE(pipeline.drain(std::chrono::steady_clock::now() + 2000ms));
    EXPECT_EQ(hasty, "timed out");
    EXPECT_EQ(echoed, "answered");
    EXPECT_EQ(patient, "cancelled");
    peer_.answerHeld();
}

// Replies larger than one read, and replies cut anywhere by the reads, arrive whole and in order.
TEST_F(DBusCallPipelineTest, RepliesSpanningManyReadsArriveWhole)
{
    const guint32 lengths[] = {1, static_cast<guint32>(DBusSocket::readChunkBytes) * 3 + 5, 17,
        static_cast<guint32>(DBusSocket::readChunkBytes) - 3, 1000, 250000, 2};
    std::vector<std::string> answers(std::size(lengths));
    DBusCallPipeline pipeline(*socket_, calls_);
    for (std::size_t index = 0; index < std::size(lengths); ++index) {
        pipeline.submit({}, peerPath, peerInterface, "Repeat", ownedVariant(g_variant_new("(u)", lengths[index])), "(s)",
            callTimeoutMilliseconds, [&answers, index](OwnedVariant reply, const GError*) {
                if (reply)
                    answers[index] = g_variant_get_string(OwnedVariant(g_variant_get_child_value(reply.get(), 0)).get(), nullptr);
            });
    }
    EXPECT_TRUE(pipeline.drain(std::chrono::steady_clock::now() + answerBound));
    for (std::size_t index = 0; index < std::size(lengths); ++index)
        EXPECT_EQ(answers[index], std::string(lengths[index], static_cast<char>('a' + lengths[index] % 26))) << "reply " << index;
}

TEST_F(DBusCallPipelineTest, CallsOutWhenThePeerHangsUpFailAtOnceAndLaterOnesFailToo)
{
    constexpr int held = 10;
    int closed = 0;
    DBusCallPipeline pipeline(*socket_, calls_);
    for (int index = 0; index < held; ++index) {
        pipeline.submit({}, peerPath, peerInterface, "Hold", arguments_.arguments(0), "(u)", callTimeoutMilliseconds,
            [&](OwnedVariant reply, const GError* error) {
            EXPECT_FALSE(reply);
            if (error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CLOSED))
                ++closed;
        });
    }
    // The peer hangs up while the calls are on the wire.
    std::thread hangUp([this] {
        std::this_thread::sleep_for(100ms);
        peer_.closeConnections();
    });
    const auto waitedFrom = std::chrono::steady_clock::now();
    EXPECT_FALSE(pipeline.drain(std::chrono::steady_clock::now() + answerBound));
    EXPECT_LT(std::chrono::steady_clock::now() - waitedFrom, answerBound) << "the pipeline waited out its deadline on a closed connection";
    hangUp.join();
    EXPECT_EQ(closed, held);
    EXPECT_TRUE(socket_->isBroken());

    int failed = 0;
    pipeline.submit({}, peerPath, peerInterface, "Echo", arguments_.arguments(1), "(u)", callTimeoutMilliseconds,
        [&](OwnedVariant reply, const GError* error) { failed += !reply && error; });
    EXPECT_FALSE(pipeline.drain(std::chrono::steady_clock::now() + answerBound));
    EXPECT_EQ(failed, 1);
    EXPECT_TRUE(arguments_.allReleased());
}

// A socket kept idle tells that its peer hung up before anything is sent on it.
TEST_F(DBusCallPipelineTest, AnIdleSocketTellsThePeerHungUp)
{
    {
        // An answered call shows the peer holds the connection.
        DBusCallPipeline pipeline(*socket_, calls_);
        pipeline.submit({}, peerPath, peerInterface, "Echo", arguments_.arguments(1), "(u)", callTimeoutMilliseconds,
            [](OwnedVariant, const GError*) {});
        ASSERT_TRUE(pipeline.drain(std::chrono::steady_clock::now() + answerBound));
    }
    EXPECT_TRUE(socket_->isOpen());
    peer_.closeConnections();
    const auto deadline = std::chrono::steady_clock::now() + answerBound;
    while (socket_->isOpen() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    EXPECT_FALSE(socket_->isOpen());
}

// A server that does not complete the handshake leaves no socket behind, within the bound.
TEST(DBusSocketTest, OpeningFailsWhenTheServerDoesNotAuthenticate)
{
    struct Case {
        const char* what;
        // What the server answers to the authentication request; null: it says nothing.
        const char* answer;
        bool hangUp;
    };
    const Case cases[] = {
        {"rejected", "REJECTED EXTERNAL\r\n", false},
        {"silent", nullptr, false},
        {"hung up", nullptr, true},
        {"endless line", nullptr, false},
    };
    for (const auto& row : cases) {
        const std::string path = (std::filesystem::temp_directory_path() / ("orvane-socket-" + std::to_string(getpid()))).string();
        std::remove(path.c_str());
        const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", path.c_str());
        ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        ASSERT_EQ(listen(listener, 1), 0);
        const bool endless = std::string_view(row.what) == "endless line";
        std::thread server([&] {
            const int client = accept(listener, nullptr, nullptr);
            char request[256];
            [[maybe_unused]] const auto ignored = read(client, request, sizeof(request));
            if (row.answer) [[maybe_unused]]
                const auto written = write(client, row.answer, std::strlen(row.answer));
            if (endless) {
                const std::string noise(4096, 'x');
                [[maybe_unused]] const auto written = write(client, noise.data(), noise.size());
            }
            if (!row.hangUp)
                std::this_thread::sleep_for(std::chrono::milliseconds(DBusSocket::connectTimeoutMilliseconds + 200));
            close(client);
        });
        std::string error;
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(DBusSocket::open("unix:path=" + path, DBusSocket::Peer::application, error), nullptr) << row.what;
        EXPECT_FALSE(error.empty()) << row.what;
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(DBusSocket::connectTimeoutMilliseconds + 150))
            << row.what;
        server.join();
        close(listener);
        std::remove(path.c_str());
    }
}

} // namespace
} // namespace orvane
