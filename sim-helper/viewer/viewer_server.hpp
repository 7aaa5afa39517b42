#pragma once
// ViewerServer: sim-view's HTTP side, on cpp-httplib, bound to 127.0.0.1 only.
//
// Addresses: / the page; /stream?codec=h264|jpeg the helper's stream frames as it framed them;
// /stream.mjpeg a multipart JPEG stream; /frame.jpg one picture; POST /touch?x=&y= a tap.
// Every answer closes its connection. At most maxViewers connections are served at once; one
// more is answered 503 "too many viewers". Each read of the request must arrive within
// requestReadBoundSeconds; cpp-httplib bounds the request target and each header line to 8192
// bytes (414 and 400 beyond), where the hand-written reader before it bounded the whole header
// block to 16384 bytes (so a request of many short header lines is no longer cut off). No
// address reads a body.
//
// Thread rules: serve() runs cpp-httplib's accept loop on the calling thread and each
// connection on a worker of the server's own pool; stop() may be called from any thread, and
// returns once serve() has returned (it joins the workers; streams notice the end within
// streamCheckInterval, a still picture within frameWaitBound).

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

namespace orvane::simhelper {

class HelperLink;
class StreamDemand;

class ViewerServer {
public:
    static constexpr std::size_t maxViewers = 16;
    static constexpr int requestReadBoundSeconds = 5;
    // How long a still picture waits for the helper's next frame.
    static constexpr auto frameWaitBound = std::chrono::milliseconds(1000);
    // How often a waiting stream checks that its browser is still there and that the server
    // is not stopping.
    static constexpr auto streamCheckInterval = std::chrono::milliseconds(250);
    // How long stop() waits for serve() to return, asking again at each interval.
    static constexpr auto stopBound = std::chrono::milliseconds(5000);
    static constexpr auto stopRetryInterval = std::chrono::milliseconds(10);

    ViewerServer(HelperLink& helper, StreamDemand& demand);
    ~ViewerServer();
    ViewerServer(const ViewerServer&) = delete;
    ViewerServer& operator=(const ViewerServer&) = delete;

    // Binds 127.0.0.1:`port` (0: any free port); the port bound, or -1.
    int bind(int port);
    // Serves until stop(); false when it could not.
    bool serve();
    void stop();

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace orvane::simhelper
