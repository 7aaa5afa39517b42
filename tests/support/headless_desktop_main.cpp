// orvane-headless-desktop: runs one command on a private headless desktop and ends the
// desktop with it. Usage: orvane-headless-desktop [--size WxH] -- COMMAND [ARGUMENTS...]

#include "headless_desktop.hpp"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    orvane::testing::HeadlessDesktopOptions options;
    int index = 1;
    for (; index < argc && std::strcmp(argv[index], "--") != 0; ++index) {
        if (std::strcmp(argv[index], "--size") == 0 && index + 1 < argc
            && std::sscanf(argv[index + 1], "%dx%d", &options.width, &options.height) == 2) {
            ++index;
            continue;
        }
        std::fprintf(stderr, "usage: orvane-headless-desktop [--size WxH] -- COMMAND [ARGUMENTS...]\n");
        return 2;
    }
    if (index + 1 >= argc) {
        std::fprintf(stderr, "usage: orvane-headless-desktop [--size WxH] -- COMMAND [ARGUMENTS...]\n");
        return 2;
    }
    std::string error;
    auto desktop = orvane::testing::HeadlessDesktop::start(options, error);
    if (!desktop) {
        std::fprintf(stderr, "orvane-headless-desktop: %s\n", error.c_str());
        return 1;
    }
    std::vector<std::string> command(argv + index + 1, argv + argc);
    orvane::testing::ChildOptions childOptions;
    childOptions.environment = desktop->environment();
    auto child = orvane::testing::ChildProcess::spawn(command, childOptions, error);
    if (!child) {
        std::fprintf(stderr, "orvane-headless-desktop: %s\n", error.c_str());
        return 1;
    }
    // The command runs as long as it needs; the desktop ends after it.
    std::optional<int> status;
    while (!(status = child->wait(std::chrono::hours(24)))) {
    }
    return orvane::testing::exitCodeOf(*status);
}
