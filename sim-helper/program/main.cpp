// orvane_sim_helper: drives one device (a local X display) for a host that talks to it over
// standard input and output. No arguments; exits with status 0 at end of input, on
// "shutdown" and when the parent process exits.
#include <csignal>
#include <cstdlib>

#include <unistd.h>

#include "linux/linux_device_runtime.hpp"
#include "logic/command_line_reader.hpp"
#include "program/parent_exit_watch.hpp"
#include "session/sim_helper_session.hpp"

using namespace orvane::simhelper;

namespace {

// The exit paths end the process at once: queued work (a button press, a stream tick) must not
// hold the exit, and the host has what was answered.
[[noreturn]] void exitNow()
{
    _exit(0);
}

} // namespace

int main()
{
    // A host that closes our standard output must not kill us with SIGPIPE mid-write.
    std::signal(SIGPIPE, SIG_IGN);
    const char* display = std::getenv("DISPLAY");
    LinuxDeviceRuntime runtime(display ? std::optional<std::string>(display) : std::nullopt);
    FileDescriptorOutputSink output(STDOUT_FILENO);
    SimHelperSession session(runtime, output);
    ParentExitWatch parentWatch(getppid(), [&session] {
        session.stopStream();
        exitNow();
    });

    CommandLineReader reader;
    auto handle = [&](const CommandLineReader::Item& item) {
        // An overlong line is answered like any line that is not a command.
        const LineOutcome outcome = session.handleLine(item.kind == CommandLineReader::Kind::line ? item.text : "{");
        if (outcome == LineOutcome::shutdown)
            exitNow();
    };
    char buffer[65536];
    while (true) {
        const ssize_t count = read(STDIN_FILENO, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        reader.feed(std::string_view(buffer, static_cast<std::size_t>(count)));
        while (auto item = reader.next())
            handle(*item);
    }
    if (auto rest = reader.finish())
        handle(*rest);
    session.stopStream();
    exitNow();
}
