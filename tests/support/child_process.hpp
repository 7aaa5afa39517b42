#pragma once
// A child process the tests started, in a process group of its own so that helpers it
// spawns (browsers, bus-activated services) end with it. The owner ends it: the destructor
// sends SIGTERM to the group, waits a bounded time, then SIGKILL, and always reaps it.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace orvane::testing {

struct ChildOptions {
    // "KEY=VALUE" entries; empty means the test process's own environment.
    std::vector<std::string> environment;
    // Where standard output and error go: a file path, or empty to inherit.
    std::string outputFile;
    // Extra descriptors to keep open in the child (for -displayfd and --print-address).
    std::vector<int> inheritedDescriptors;
    // Give the child a pipe on its standard input (see ChildProcess::writeInput).
    bool pipeInput = false;
    // Capture standard output into a pipe (see ChildProcess::readOutputLine).
    bool pipeOutput = false;
    // Capture standard error into a pipe of its own (see ChildProcess::errorDescriptor).
    bool pipeError = false;
};

class ChildProcess {
public:
    static constexpr auto terminateGraceBound = std::chrono::milliseconds(3000);

    // Absent with `error` set when the program cannot be started.
    [[nodiscard]] static std::unique_ptr<ChildProcess> spawn(const std::vector<std::string>& argv, const ChildOptions& options,
        std::string& error);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    // The wait status once the child has ended, waiting at most `bound`.
    std::optional<int> wait(std::chrono::milliseconds bound);
    bool hasExited();
    // Ends the whole process group: SIGTERM, then SIGKILL after the grace bound.
    void terminate();
    void sendSignal(int signal);

    // Standard input/output pipes, when asked for.
    int inputDescriptor() const { return input_; }
    int outputDescriptor() const { return output_; }
    int errorDescriptor() const { return error_; }
    void closeInput();
    bool writeInput(const std::string& bytes);
    // One line of standard output without its line feed, waiting at most `bound`.
    std::optional<std::string> readOutputLine(std::chrono::milliseconds bound);

private:
    ChildProcess(pid_t pid, int input, int output, int error);

    pid_t pid_;
    std::optional<int> status_;
    int input_;
    int output_;
    int error_;
    std::string outputBuffer_;
    bool outputEnded_ = false;
};

// Exit code of a wait status, or 128 + signal for a signalled child.
int exitCodeOf(int waitStatus);

struct CommandResult {
    int exitCode = -1;
    std::string output;
    std::string errorOutput;
    bool timedOut = false;
};

// Runs a program to its end (at most `bound`), capturing its output.
CommandResult runCommand(const std::vector<std::string>& argv, const std::vector<std::string>& environment, std::chrono::milliseconds bound,
    const std::string& input = {});

// The running processes of `program` whose environment holds `environmentEntry` ("KEY=VALUE"):
// how a test finds the processes it started itself among those of tests running beside it.
std::vector<pid_t> runningProcessesOf(const std::string& program, const std::string& environmentEntry);

} // namespace orvane::testing
