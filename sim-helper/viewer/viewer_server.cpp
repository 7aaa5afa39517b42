#include "viewer/viewer_server.hpp"

#include <netinet/in.h>
#include <sys/socket.h>

#include <httplib.h>

#include <condition_variable>
#include <mutex>

#include "viewer/helper_link.hpp"
#include "viewer/stream_demand.hpp"
#include "viewer/viewer_page.hpp"

namespace orvane::simhelper {

namespace {

constexpr const char* plainText = "text/plain";

void respond(httplib::Response& response, int status, const std::string& body)
{
    response.status = status;
    response.set_content(body, plainText);
}

// The server's workers, one more than the viewers it serves so that one beyond the limit is
// still answered; `active` counts the connections being served, that one included.
class ViewerTaskQueue final : public httplib::TaskQueue {
public:
    explicit ViewerTaskQueue(std::atomic<std::size_t>& active) : pool_(ViewerServer::maxViewers + 1), active_(active) {}
    void enqueue(std::function<void()> connection) override
    {
        pool_.enqueue([this, connection = std::move(connection)] {
            ++active_;
            connection();
            --active_;
        });
    }
    void shutdown() override { pool_.shutdown(); }

private:
    httplib::ThreadPool pool_;
    std::atomic<std::size_t>& active_;
};

// SO_REUSEADDR alone: cpp-httplib's default adds SO_REUSEPORT, which would let a second
// viewer bind the same port and take half of its connections.
void reuseAddressOnly(int socket)
{
    const int yes = 1;
    setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

} // namespace

struct ViewerServer::State {
    HelperLink& helper;
    StreamDemand& demand;
    httplib::Server server;
    std::atomic<std::size_t> active{0};
    std::atomic<bool> stopping{false};
    std::mutex runLock;
    std::condition_variable runChanged;
    bool serving = false; // under runLock

    State(HelperLink& link, StreamDemand& streamDemand) : helper(link), demand(streamDemand) {}

    bool streaming(httplib::DataSink& sink) const { return !stopping && sink.is_writable(); }

    // The helper's stream frames, header and payload as it wrote them, for as long as the
    // browser reads them. The browser starts at the next frame it can decode; a browser that
    // went away leaves at once, even while the screen is still, so that the stream's codec
    // follows the browsers still watching.
    void streamFrames(httplib::DataSink& sink, StreamCodec codec)
    {
        std::uint64_t seq = helper.latestStreamSeq();
        StreamDemand::Watch watch(demand, codec);
        ViewerStreamPolicy::ViewerState viewer;
        while (streaming(sink)) {
            auto batch = helper.streamFramesAfter(seq, streamCheckInterval);
            if (!batch)
                break;
            // Frames dropped before this browser took them: it waits for a key frame.
            if (batch->missed)
                helper.send({{"cmd", "request_keyframe"}});
            bool missed = batch->missed;
            for (const auto& frame : batch->frames) {
                seq = frame.header.seq;
                if (ViewerStreamPolicy::shouldForward(viewer, frame.header, missed) && !sink.write(frame.bytes->data(), frame.bytes->size()))
                    return;
                missed = false;
            }
        }
        sink.done();
    }

    void streamJpegParts(httplib::DataSink& sink)
    {
        StreamDemand::Watch watch(demand, StreamCodec::jpeg);
        std::uint64_t seq = 0;
        while (streaming(sink)) {
            auto frame = helper.frameAfter(seq, frameWaitBound);
            if (!frame)
                continue;
            seq = frame->first;
            const std::string part
                = "--frame\r\nContent-Type: image/jpeg\r\nContent-Length: " + std::to_string(frame->second.size()) + "\r\n\r\n";
            if (!sink.write(part.data(), part.size()) || !sink.write(frame->second.data(), frame->second.size()) || !sink.write("\r\n", 2))
                return;
        }
        sink.done();
    }

    void route()
    {
        server.Get("/", [](const httplib::Request&, httplib::Response& response) {
            const auto page = ViewerPage::html();
            response.set_content(page.data(), page.size(), "text/html; charset=utf-8");
        });
        server.Get("/stream", [this](const httplib::Request& request, httplib::Response& response) {
            const auto codec = ViewerStreamPolicy::parseCodec(request.has_param("codec") ? request.get_param_value("codec") : "");
            if (!codec) {
                respond(response, 400, "codec is h264 or jpeg\n");
                return;
            }
            response.set_content_provider("application/octet-stream", [this, codec = *codec](std::size_t, httplib::DataSink& sink) {
                streamFrames(sink, codec);
                return true;
            });
        });
        server.Get("/stream.mjpeg", [this](const httplib::Request&, httplib::Response& response) {
            response.set_content_provider("multipart/x-mixed-replace; boundary=frame", [this](std::size_t, httplib::DataSink& sink) {
                streamJpegParts(sink);
                return true;
            });
        });
        server.Get("/frame.jpg", [this](const httplib::Request&, httplib::Response& response) {
            StreamDemand::Watch watch(demand, StreamCodec::jpeg);
            if (auto frame = helper.frameAfter(0, frameWaitBound))
                response.set_content(frame->second, "image/jpeg");
            else
                respond(response, 503, "no frame yet\n");
        });
        // POST, PUT, PATCH and DELETE take a content reader, so that no body is ever read
        // (none is needed); the others of their kind are no address.
        server.Post("/touch", [this](const httplib::Request& request, httplib::Response& response, const httplib::ContentReader&) {
            try {
                const double x = std::stod(request.get_param_value("x"));
                const double y = std::stod(request.get_param_value("y"));
                helper.send({{"cmd", "touch"}, {"x", x}, {"y", y}});
                response.status = 204;
            } catch (const std::exception&) {
                respond(response, 400, "x and y are numbers\n");
            }
        });
        const auto nowhere = [](const httplib::Request&, httplib::Response& response, const httplib::ContentReader&) {
            respond(response, 404, "not found\n");
        };
        server.Post(".*", nowhere);
        server.Put(".*", nowhere);
        server.Patch(".*", nowhere);
        server.Delete(".*", nowhere);
    }
};

ViewerServer::ViewerServer(HelperLink& helper, StreamDemand& demand) : state_(std::make_unique<State>(helper, demand))
{
    auto& state = *state_;
    auto& server = state.server;
    server.new_task_queue = [&state] { return new ViewerTaskQueue(state.active); };
    server.set_socket_options(reuseAddressOnly);
    // One request per connection, as every answer says "Connection: close".
    server.set_keep_alive_max_count(1);
    server.set_read_timeout(requestReadBoundSeconds, 0);
    server.set_pre_routing_handler([&state](const httplib::Request&, httplib::Response& response) {
        if (state.active <= maxViewers)
            return httplib::Server::HandlerResponse::Unhandled;
        respond(response, 503, "too many viewers\n");
        return httplib::Server::HandlerResponse::Handled;
    });
    // The library's own refusals (a malformed request, no such address) say what they are.
    server.set_error_handler([](const httplib::Request&, httplib::Response& response) {
        if (!response.body.empty())
            return;
        if (response.status == 404)
            respond(response, 404, "not found\n");
        else if (response.status == 400)
            respond(response, 400, "bad request\n");
    });
    server.set_default_headers({{"Cache-Control", "no-store"}});
    state.route();
}

ViewerServer::~ViewerServer()
{
    stop();
}

int ViewerServer::bind(int port)
{
    if (port == 0)
        return state_->server.bind_to_any_port("127.0.0.1");
    return state_->server.bind_to_port("127.0.0.1", port) ? port : -1;
}

bool ViewerServer::serve()
{
    auto& state = *state_;
    {
        std::lock_guard guard(state.runLock);
        if (state.stopping)
            return true;
        state.serving = true;
    }
    const bool served = state.server.listen_after_bind();
    {
        std::lock_guard guard(state.runLock);
        state.serving = false;
    }
    state.runChanged.notify_all();
    return served;
}

void ViewerServer::stop()
{
    auto& state = *state_;
    std::unique_lock guard(state.runLock);
    state.stopping = true;
    // cpp-httplib's stop() does nothing until its accept loop runs: asked again until serve()
    // has returned.
    const auto deadline = std::chrono::steady_clock::now() + stopBound;
    while (state.serving && std::chrono::steady_clock::now() < deadline) {
        state.server.stop();
        state.runChanged.wait_for(guard, stopRetryInterval);
    }
}

} // namespace orvane::simhelper
