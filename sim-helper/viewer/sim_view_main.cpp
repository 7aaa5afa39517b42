// sim-view: a live view of one device. It starts orvane_sim_helper, attaches to the device,
// streams its screen and serves a page on 127.0.0.1 that shows it (H.264 through the browser's
// WebCodecs, or JPEG); a click on the picture becomes a "touch" tap at the same place. It prints
// the page's address, then serves until it receives SIGINT or SIGTERM or its standard input ends.
//
// Addresses: / the page; /stream?codec=h264|jpeg the helper's stream frames as it framed them;
// /stream.mjpeg a multipart JPEG stream; /frame.jpg one picture; POST /touch?x=&y= a tap.
//
//   sim-view --udid :99 [--port N] [--fps N] [--helper PATH]
#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "viewer/helper_link.hpp"
#include "viewer/stream_demand.hpp"
#include "viewer/viewer_server.hpp"

using namespace orvane::simhelper;

namespace {

constexpr auto attachBound = std::chrono::milliseconds(10000);

std::string helperBesideThisProgram()
{
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return "orvane_sim_helper";
    std::string self(path, static_cast<std::size_t>(length));
    return self.substr(0, self.rfind('/') + 1) + "orvane_sim_helper";
}

} // namespace

int main(int argc, char** argv)
{
    std::string udid;
    int port = 0;
    int fps = 30;
    std::string helperPath = helperBesideThisProgram();
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--udid")
            udid = argv[i + 1];
        else if (option == "--port")
            port = std::atoi(argv[i + 1]);
        else if (option == "--fps")
            fps = std::atoi(argv[i + 1]);
        else if (option == "--helper")
            helperPath = argv[i + 1];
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
    // A browser that goes away mid-answer is a failed write, never the end of the viewer.
    std::signal(SIGPIPE, SIG_IGN);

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

    ViewerServer server(*helper, demand);
    const int bound = server.bind(port);
    if (bound < 0) {
        std::fprintf(stderr, "sim-view: cannot listen on 127.0.0.1:%d: %s\n", port, std::strerror(errno));
        return 1;
    }
    std::printf("http://127.0.0.1:%d/\n", bound);
    std::fflush(stdout);

    std::thread serving([&server] { server.serve(); });
    pollfd fds[2] = {{signalFd, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    for (;;) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[0].revents)
            break;
        char probe;
        if ((fds[1].revents & (POLLIN | POLLHUP)) && read(STDIN_FILENO, &probe, 1) <= 0)
            break;
    }
    server.stop();
    serving.join();
    helper.reset();
    return 0;
}
