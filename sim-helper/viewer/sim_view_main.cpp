// sim-view: a live view of one device. It starts orvane_sim_helper, attaches to the device,
// streams its screen and serves a page on 127.0.0.1 that shows it (H.264 through the browser's
// WebCodecs, or JPEG); a click on the picture becomes a "touch" tap at the same place. It prints
// the page's address, then serves until it receives SIGINT or SIGTERM or its standard input ends.
//
// Addresses: / the page; /stream?codec=h264|jpeg the helper's stream frames as it framed them;
// /stream.mjpeg a multipart JPEG stream; /frame.jpg one picture; POST /touch?x=&y= a tap.
//
//   sim-view --udid :99 [--port N] [--fps N] [--helper PATH]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <list>
#include <string>
#include <thread>

#include "viewer/helper_link.hpp"
#include "viewer/http_request.hpp"
#include "viewer/stream_demand.hpp"
#include "viewer/viewer_page.hpp"

using namespace orvane::simhelper;

namespace {

constexpr auto attachBound = std::chrono::milliseconds(10000);
constexpr auto frameWaitBound = std::chrono::milliseconds(1000);
// How often a waiting stream connection checks that its browser is still there.
constexpr auto viewerCheckInterval = std::chrono::milliseconds(250);
constexpr auto requestReadBoundMs = 5000;
constexpr std::size_t maxConnections = 16;


std::atomic<bool> stopping{false};

bool sendAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t count = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
    return true;
}

// Whether the browser closed its side; what it sends after its request is read and dropped.
bool peerClosed(int fd) {
    char chunk[512];
    const ssize_t count = recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
    return count == 0 || (count < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

void respond(int fd, const char* status, const char* type, std::string_view body) {
    std::string head = std::string("HTTP/1.1 ") + status + "\r\nContent-Type: " + type +
                       "\r\nContent-Length: " + std::to_string(body.size()) +
                       "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n";
    if (sendAll(fd, head)) sendAll(fd, body);
}

void streamJpegParts(int fd, HelperLink& helper, StreamDemand& demand) {
    StreamDemand::Watch watch(demand, StreamCodec::jpeg);
    if (!sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Type: multipart/x-mixed-replace; boundary=frame\r\n"
                     "Cache-Control: no-store\r\nConnection: close\r\n\r\n"))
        return;
    std::uint64_t seq = 0;
    while (!stopping && !peerClosed(fd)) {
        auto frame = helper.frameAfter(seq, frameWaitBound);
        if (!frame) continue;
        seq = frame->first;
        const std::string part = "--frame\r\nContent-Type: image/jpeg\r\nContent-Length: " +
                                 std::to_string(frame->second.size()) + "\r\n\r\n";
        if (!sendAll(fd, part) || !sendAll(fd, frame->second) || !sendAll(fd, "\r\n")) return;
    }
}

// The helper's stream frames, header and payload as it wrote them, for as long as the browser
// reads them. The browser starts at the next frame it can decode.
void streamFrames(int fd, HelperLink& helper, StreamDemand& demand, StreamCodec codec) {
    if (!sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                     "Cache-Control: no-store\r\nConnection: close\r\n\r\n"))
        return;
    std::uint64_t seq = helper.latestStreamSeq();
    StreamDemand::Watch watch(demand, codec);
    ViewerStreamPolicy::ViewerState state;
    // A browser that went away leaves at once, even while the screen is still, so that the
    // stream's codec follows the browsers still watching.
    while (!stopping && !peerClosed(fd)) {
        auto batch = helper.streamFramesAfter(seq, viewerCheckInterval);
        if (!batch) return;
        // Frames dropped before this browser took them: it waits for a key frame.
        if (batch->missed) helper.send({{"cmd", "request_keyframe"}});
        bool missed = batch->missed;
        for (const auto& frame : batch->frames) {
            seq = frame.header.seq;
            if (ViewerStreamPolicy::shouldForward(state, frame.header, missed) && !sendAll(fd, *frame.bytes)) return;
            missed = false;
        }
    }
}

void serve(int fd, HelperLink& helper, StreamDemand& demand) {
    std::string bytes;
    HttpRequest request;
    auto result = HttpRequestParsing::Result::needMore;
    while (result == HttpRequestParsing::Result::needMore) {
        pollfd entry{fd, POLLIN, 0};
        if (poll(&entry, 1, requestReadBoundMs) <= 0) return;
        char chunk[4096];
        const ssize_t count = recv(fd, chunk, sizeof chunk, 0);
        if (count <= 0) return;
        bytes.append(chunk, static_cast<std::size_t>(count));
        result = HttpRequestParsing::parse(bytes, request);
    }
    if (result == HttpRequestParsing::Result::invalid) {
        respond(fd, "400 Bad Request", "text/plain", "bad request\n");
    } else if (request.method == "GET" && request.path == "/") {
        respond(fd, "200 OK", "text/html; charset=utf-8", ViewerPage::html());
    } else if (request.method == "GET" && request.path == "/stream") {
        const auto named = request.query.find("codec");
        const auto codec = ViewerStreamPolicy::parseCodec(named == request.query.end() ? "" : named->second);
        if (codec)
            streamFrames(fd, helper, demand, *codec);
        else
            respond(fd, "400 Bad Request", "text/plain", "codec is h264 or jpeg\n");
    } else if (request.method == "GET" && request.path == "/stream.mjpeg") {
        streamJpegParts(fd, helper, demand);
    } else if (request.method == "GET" && request.path == "/frame.jpg") {
        StreamDemand::Watch watch(demand, StreamCodec::jpeg);
        if (auto frame = helper.frameAfter(0, frameWaitBound))
            respond(fd, "200 OK", "image/jpeg", frame->second);
        else
            respond(fd, "503 Service Unavailable", "text/plain", "no frame yet\n");
    } else if (request.method == "POST" && request.path == "/touch") {
        try {
            const double x = std::stod(request.query.at("x"));
            const double y = std::stod(request.query.at("y"));
            helper.send({{"cmd", "touch"}, {"x", x}, {"y", y}});
            respond(fd, "204 No Content", "text/plain", "");
        } catch (const std::exception&) {
            respond(fd, "400 Bad Request", "text/plain", "x and y are numbers\n");
        }
    } else {
        respond(fd, "404 Not Found", "text/plain", "not found\n");
    }
}

std::string helperBesideThisProgram() {
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return "orvane_sim_helper";
    std::string self(path, static_cast<std::size_t>(length));
    return self.substr(0, self.rfind('/') + 1) + "orvane_sim_helper";
}

} // namespace

int main(int argc, char** argv) {
    std::string udid;
    int port = 0;
    int fps = 30;
    std::string helperPath = helperBesideThisProgram();
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--udid") udid = argv[i + 1];
        else if (option == "--port") port = std::atoi(argv[i + 1]);
        else if (option == "--fps") fps = std::atoi(argv[i + 1]);
        else if (option == "--helper") helperPath = argv[i + 1];
    }
    if (udid.empty() || argc % 2 == 0) {
        std::fprintf(stderr, "usage: sim-view --udid DISPLAY [--port N] [--fps N] [--helper PATH]\n");
        return 2;
    }

    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    const int signalFd = signalfd(-1, &signals, SFD_CLOEXEC);

    std::string error;
    auto helper = HelperLink::start(helperPath, error);
    if (!helper) {
        std::fprintf(stderr, "sim-view: %s\n", error.c_str());
        return 1;
    }
    helper->send({{"cmd", "attach"}, {"udid", udid}, {"id", 1}});
    auto attached = helper->answer(1, attachBound);
    if (!attached || !attached->value("ok", false)) {
        std::fprintf(stderr, "sim-view: cannot attach to %s: %s\n", udid.c_str(),
                     attached ? attached->value("message", "").c_str() : "no answer");
        return 1;
    }
    StreamDemand demand(*helper, StreamCodec::jpeg, fps);

    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int reuse = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK); // this machine only
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    socklen_t length = sizeof address;
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 16) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        std::fprintf(stderr, "sim-view: cannot listen: %s\n", std::strerror(errno));
        return 1;
    }
    std::printf("http://127.0.0.1:%d/\n", ntohs(address.sin_port));
    std::fflush(stdout);

    std::list<std::pair<std::thread, std::shared_ptr<std::atomic<bool>>>> connections;
    pollfd fds[3] = {{listener, POLLIN, 0}, {signalFd, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    while (!stopping) {
        if (poll(fds, 3, -1) < 0 && errno != EINTR) break;
        if (fds[1].revents || (fds[2].revents & (POLLIN | POLLHUP))) {
            char probe;
            if (fds[1].revents || read(STDIN_FILENO, &probe, 1) <= 0) break;
        }
        // Finished connections are joined; the rest keep serving.
        for (auto it = connections.begin(); it != connections.end();) {
            if (*it->second) {
                it->first.join();
                it = connections.erase(it);
            } else {
                ++it;
            }
        }
        if (!(fds[0].revents & POLLIN)) continue;
        const int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        if (connections.size() >= maxConnections) {
            respond(client, "503 Service Unavailable", "text/plain", "too many viewers\n");
            close(client);
            continue;
        }
        auto done = std::make_shared<std::atomic<bool>>(false);
        connections.emplace_back(std::thread([client, done, &helper, &demand] {
                                     serve(client, *helper, demand);
                                     close(client);
                                     *done = true;
                                 }),
                                 done);
    }
    stopping = true;
    for (auto& [thread, done] : connections) thread.join();
    close(listener);
    helper.reset();
    return 0;
}
