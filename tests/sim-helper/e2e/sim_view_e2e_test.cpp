// sim-view on a real device display: its page, its frames, and a click that becomes a tap.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include "helper_process.hpp"
#include "sim_view_process.hpp"
#include "support/eventually.hpp"
#include "support/headless_desktop.hpp"

namespace orvane::simhelper {
namespace {

using namespace std::chrono_literals;

int connectTo(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    timeval timeout{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Sends `request` as it is to 127.0.0.1; the whole response (the server closes the connection).
std::string rawExchange(int port, const std::string& request)
{
    const int fd = connectTo(port);
    std::string response;
    if (fd >= 0 && write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
        char chunk[65536];
        ssize_t count = 0;
        while ((count = read(fd, chunk, sizeof chunk)) > 0)
            response.append(chunk, static_cast<std::size_t>(count));
    }
    if (fd >= 0)
        close(fd);
    return response;
}

// One HTTP/1.1 request to 127.0.0.1; the whole response.
std::string httpRequest(int port, const std::string& method, const std::string& target)
{
    return rawExchange(port, method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
}

std::string bodyOf(const std::string& response)
{
    const auto end = response.find("\r\n\r\n");
    return end == std::string::npos ? "" : response.substr(end + 4);
}

TEST(SimViewTest, ShowsTheDeviceAndTurnsClicksIntoTaps)
{
    testing::HeadlessDesktopOptions options;
    options.width = 390;
    options.height = 844;
    std::string error;
    auto desktop = testing::HeadlessDesktop::start(options, error);
    ASSERT_NE(desktop, nullptr) << error;
    auto dialog = startEntryDialog(*desktop, "Orvane view", error, {"--entry-text=viewed"});
    ASSERT_NE(dialog, nullptr) << error;

    auto view = SimViewProcess::start(*desktop, error);
    ASSERT_TRUE(view) << error;
    const int port = view->port;

    const auto page = httpRequest(port, "GET", "/");
    EXPECT_NE(page.find("200 OK"), std::string::npos);
    EXPECT_NE(page.find("/stream?codec="), std::string::npos);
    // Nothing is cached, and each answer ends its connection.
    EXPECT_NE(page.find("\r\nCache-Control: no-store\r\n"), std::string::npos) << page.substr(0, page.find("\r\n\r\n"));
    EXPECT_NE(page.find("\r\nConnection: close\r\n"), std::string::npos) << page.substr(0, page.find("\r\n\r\n"));

    const auto frame = bodyOf(httpRequest(port, "GET", "/frame.jpg"));
    tjhandle handle = tjInitDecompress();
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    EXPECT_EQ(tjDecompressHeader3(handle, reinterpret_cast<const unsigned char*>(frame.data()), frame.size(), &width, &height, &subsampling,
                  &colorspace),
        0);
    tjDestroy(handle);
    EXPECT_EQ(width, 390);
    EXPECT_EQ(height, 844);

    // Find the dialog's OK button through the helper's own tree, then click it in the viewer.
    nlohmann::json tree;
    const auto ok = findAxNode(*desktop, "push button", "OK", 10s, tree);
    ASSERT_TRUE(ok) << tree.dump();
    const double x = ((*ok)["x"].get<double>() + (*ok)["width"].get<double>() / 2) / 390.0;
    const double y = ((*ok)["y"].get<double>() + (*ok)["height"].get<double>() / 2) / 844.0;
    const auto touched = httpRequest(port, "POST", "/touch?x=" + std::to_string(x) + "&y=" + std::to_string(y));
    EXPECT_NE(touched.find("204 No Content"), std::string::npos) << touched;
    auto output = dialog->readOutputLine(10s);
    ASSERT_TRUE(output) << "the click did not press OK";
    EXPECT_EQ(*output, "viewed");

    EXPECT_NE(httpRequest(port, "POST", "/touch?x=left").find("400 Bad Request"), std::string::npos);
    EXPECT_NE(httpRequest(port, "GET", "/stream?codec=vp9").find("400 Bad Request"), std::string::npos);
    EXPECT_EQ(view->stop(), 0);
}

// What the viewer refuses, and its limits: the request target and each header line (8192
// bytes), the number of viewers served at once (16), and its port, which a second viewer
// cannot share.
TEST(SimViewTest, RefusesMalformedAndOversizedRequestsAndViewersBeyondItsLimit)
{
    testing::HeadlessDesktopOptions options;
    options.width = 320;
    options.height = 240;
    std::string error;
    auto desktop = testing::HeadlessDesktop::start(options, error);
    ASSERT_NE(desktop, nullptr) << error;
    auto view = SimViewProcess::start(*desktop, error);
    ASSERT_TRUE(view) << error;
    const int port = view->port;

    struct Case {
        const char* name;
        std::string request;
        std::string statusLine;
        std::string body; // checked when not empty
    };
    const std::string end = " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    const Case cases[] = {
        {"no such address", "GET /nowhere" + end + "\r\n", "HTTP/1.1 404 Not Found", "not found\n"},
        {"the page is only read", "POST /" + end + "\r\n", "HTTP/1.1 404 Not Found", "not found\n"},
        {"not HTTP/1", "GET / SMTP/1.0\r\n\r\n", "HTTP/1.1 400 Bad Request", "bad request\n"},
        {"an unknown method", "BREW /" + end + "\r\n", "HTTP/1.1 400 Bad Request", "bad request\n"},
        {"a target within its bound", "GET /?" + std::string(8000, 'a') + end + "\r\n", "HTTP/1.1 200 OK", ""},
        {"a target beyond its bound", "GET /?" + std::string(9000, 'a') + end + "\r\n", "HTTP/1.1 414 URI Too Long", ""},
        {"a header line beyond its bound", "GET /" + end + "X-Long: " + std::string(9000, 'a') + "\r\n\r\n", "HTTP/1.1 400 Bad Request", ""},
        {"an escaped touch", "POST /touch?x=%30.5&y=0%2E5" + end + "\r\n", "HTTP/1.1 204 No Content", ""},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const auto response = rawExchange(port, row.request);
        EXPECT_EQ(response.substr(0, response.find("\r\n")), row.statusLine) << response.substr(0, 300);
        if (!row.body.empty()) {
            EXPECT_EQ(bodyOf(response), row.body);
        }
    }

    // Sixteen viewers watch the stream; one more is turned away until one of them leaves.
    std::vector<int> viewers;
    for (std::size_t count = 0; count < 16; ++count) {
        const int fd = connectTo(port);
        ASSERT_GE(fd, 0);
        viewers.push_back(fd);
        const std::string request = "GET /stream.mjpeg" + end + "\r\n";
        ASSERT_EQ(write(fd, request.data(), request.size()), static_cast<ssize_t>(request.size()));
        char head[512];
        ASSERT_GT(read(fd, head, sizeof head), 0) << "viewer " << count << " got no answer";
    }
    const auto refused = httpRequest(port, "GET", "/");
    EXPECT_EQ(refused.substr(0, refused.find("\r\n")), "HTTP/1.1 503 Service Unavailable");
    EXPECT_EQ(bodyOf(refused), "too many viewers\n");
    close(viewers.back());
    viewers.pop_back();
    EXPECT_TRUE(testing::eventually(10s, [&] { return httpRequest(port, "GET", "/").find("200 OK") != std::string::npos; }))
        << "a place freed by a viewer that left is taken again";
    for (const int fd : viewers)
        close(fd);

    // A second viewer on the same port cannot listen there.
    testing::ChildOptions childOptions;
    childOptions.environment = desktop->environment();
    childOptions.pipeInput = true;
    auto second = testing::ChildProcess::spawn({ORVANE_SIM_VIEW_PATH, "--udid", desktop->display(), "--port", std::to_string(port)},
        childOptions, error);
    ASSERT_NE(second, nullptr) << error;
    const auto status = second->wait(SimViewProcess::exitBound);
    ASSERT_TRUE(status) << "the second viewer did not end";
    EXPECT_EQ(testing::exitCodeOf(*status), 1);
    EXPECT_NE(httpRequest(port, "GET", "/").find("200 OK"), std::string::npos) << "the first viewer still serves";
    EXPECT_EQ(view->stop(), 0);
}

} // namespace
} // namespace orvane::simhelper
