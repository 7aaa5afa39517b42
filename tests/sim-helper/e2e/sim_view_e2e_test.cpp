// sim-view on a real device display: its page, its frames, and a click that becomes a tap.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include "helper_process.hpp"
#include "sim_view_process.hpp"
#include "support/headless_desktop.hpp"

namespace orvane::simhelper {
namespace {

using namespace std::chrono_literals;

// One HTTP/1.1 request to 127.0.0.1; the whole response (the server closes the connection).
std::string httpRequest(int port, const std::string& method, const std::string& target) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    timeval timeout{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    std::string response;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        const std::string request = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        if (write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
            char chunk[65536];
            ssize_t count = 0;
            while ((count = read(fd, chunk, sizeof chunk)) > 0) response.append(chunk, static_cast<std::size_t>(count));
        }
    }
    close(fd);
    return response;
}

std::string bodyOf(const std::string& response) {
    const auto end = response.find("\r\n\r\n");
    return end == std::string::npos ? "" : response.substr(end + 4);
}

TEST(SimViewTest, ShowsTheDeviceAndTurnsClicksIntoTaps) {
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

    const auto frame = bodyOf(httpRequest(port, "GET", "/frame.jpg"));
    tjhandle handle = tjInitDecompress();
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    EXPECT_EQ(tjDecompressHeader3(handle, reinterpret_cast<const unsigned char*>(frame.data()), frame.size(), &width,
                                  &height, &subsampling, &colorspace),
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

} // namespace
} // namespace orvane::simhelper
