#include "child_process.hpp"

#include "descriptor_io.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace orvane::testing {

namespace {

constexpr auto reapPollInterval = std::chrono::milliseconds(10);

std::vector<char*> pointers(std::vector<std::string>& strings)
{
    std::vector<char*> result;
    for (auto& text : strings)
        result.push_back(text.data());
    result.push_back(nullptr);
    return result;
}

} // namespace

int exitCodeOf(int waitStatus)
{
    if (WIFEXITED(waitStatus))
        return WEXITSTATUS(waitStatus);
    if (WIFSIGNALED(waitStatus))
        return 128 + WTERMSIG(waitStatus);
    return -1;
}

std::unique_ptr<ChildProcess> ChildProcess::spawn(const std::vector<std::string>& argv, const ChildOptions& options, std::string& error)
{
    int inputPipe[2] = {-1, -1};
    int outputPipe[2] = {-1, -1};
    int errorPipe[2] = {-1, -1};
    if (options.pipeInput && pipe2(inputPipe, O_CLOEXEC) != 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    if (options.pipeOutput && pipe2(outputPipe, O_CLOEXEC) != 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    if (options.pipeError && pipe2(errorPipe, O_CLOEXEC) != 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (options.pipeInput)
        posix_spawn_file_actions_adddup2(&actions, inputPipe[0], 0);
    if (options.pipeOutput)
        posix_spawn_file_actions_adddup2(&actions, outputPipe[1], 1);
    if (options.pipeError)
        posix_spawn_file_actions_adddup2(&actions, errorPipe[1], 2);
    if (!options.outputFile.empty()) {
        if (!options.pipeOutput)
            posix_spawn_file_actions_addopen(&actions, 1, options.outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (!options.pipeError)
            posix_spawn_file_actions_addopen(&actions, 2, options.outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    }
    for (int descriptor : options.inheritedDescriptors) {
        // dup2 onto itself clears close-on-exec in the child.
        posix_spawn_file_actions_adddup2(&actions, descriptor, descriptor);
    }
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);

    std::vector<std::string> arguments = argv;
    std::vector<std::string> environment = options.environment;
    auto argumentPointers = pointers(arguments);
    auto environmentPointers = pointers(environment);
    pid_t pid = -1;
    const int result = posix_spawnp(&pid, arguments[0].c_str(), &actions, &attributes, argumentPointers.data(),
        options.environment.empty() ? environ : environmentPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (inputPipe[0] >= 0)
        close(inputPipe[0]);
    if (outputPipe[1] >= 0)
        close(outputPipe[1]);
    if (errorPipe[1] >= 0)
        close(errorPipe[1]);
    if (result != 0) {
        error = "cannot start " + argv[0] + ": " + std::strerror(result);
        if (inputPipe[1] >= 0)
            close(inputPipe[1]);
        if (outputPipe[0] >= 0)
            close(outputPipe[0]);
        if (errorPipe[0] >= 0)
            close(errorPipe[0]);
        return nullptr;
    }
    return std::unique_ptr<ChildProcess>(new ChildProcess(pid, inputPipe[1], outputPipe[0], errorPipe[0]));
}

ChildProcess::ChildProcess(pid_t pid, int input, int output, int error) : pid_(pid), input_(input), output_(output), error_(error) {}

ChildProcess::~ChildProcess()
{
    terminate();
    closeInput();
    if (output_ >= 0)
        close(output_);
    if (error_ >= 0)
        close(error_);
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds bound)
{
    if (status_)
        return status_;
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
        int status = 0;
        const pid_t reaped = waitpid(pid_, &status, WNOHANG);
        if (reaped == pid_) {
            status_ = status;
            return status_;
        }
        if (reaped < 0 && errno != EINTR) {
            status_ = -1;
            return status_;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(reapPollInterval);
    }
}

bool ChildProcess::hasExited()
{
    return wait(std::chrono::milliseconds(0)).has_value();
}

void ChildProcess::sendSignal(int signal)
{
    if (!status_)
        kill(pid_, signal);
}

void ChildProcess::terminate()
{
    if (!status_) {
        kill(-pid_, SIGTERM);
        if (!wait(terminateGraceBound)) {
            kill(-pid_, SIGKILL);
            wait(std::chrono::milliseconds(10000));
        }
    }
    // Whatever else the child left in its group goes too.
    kill(-pid_, SIGKILL);
}

void ChildProcess::closeInput()
{
    if (input_ >= 0)
        close(input_);
    input_ = -1;
}

bool ChildProcess::writeInput(const std::string& bytes)
{
    return writeAllBytes(input_, bytes);
}

std::optional<std::string> ChildProcess::readOutputLine(std::chrono::milliseconds bound)
{
    return readLineWithin(output_, outputBuffer_, outputEnded_, bound);
}

CommandResult runCommand(const std::vector<std::string>& argv, const std::vector<std::string>& environment, std::chrono::milliseconds bound,
    const std::string& input)
{
    CommandResult result;
    ChildOptions options;
    options.environment = environment;
    options.pipeInput = true;
    options.pipeOutput = true;
    options.pipeError = true;
    std::string error;
    auto child = ChildProcess::spawn(argv, options, error);
    if (!child) {
        result.errorOutput = error;
        return result;
    }
    if (!input.empty())
        child->writeInput(input);
    child->closeInput();
    const auto deadline = std::chrono::steady_clock::now() + bound;
    pollfd streams[2] = {{child->outputDescriptor(), POLLIN, 0}, {child->errorDescriptor(), POLLIN, 0}};
    std::string* sinks[2] = {&result.output, &result.errorOutput};
    while (streams[0].fd >= 0 || streams[1].fd >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.timedOut = true;
            break;
        }
        if (poll(streams, 2, static_cast<int>(left.count())) <= 0)
            continue;
        for (int index = 0; index < 2; ++index) {
            if (streams[index].fd < 0 || streams[index].revents == 0)
                continue;
            char chunk[4096];
            const ssize_t count = read(streams[index].fd, chunk, sizeof chunk);
            if (count <= 0)
                streams[index].fd = -1; // poll ignores negative descriptors
            else
                sinks[index]->append(chunk, static_cast<std::size_t>(count));
        }
    }
    if (auto status = child->wait(result.timedOut ? std::chrono::milliseconds(0) : bound))
        result.exitCode = exitCodeOf(*status);
    return result;
}

std::vector<pid_t> runningProcessesOf(const std::string& program, const std::string& environmentEntry)
{
    std::vector<pid_t> found;
    std::error_code error;
    const auto executable = std::filesystem::canonical(program, error);
    if (error)
        return found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const auto name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::error_code ignored;
        if (std::filesystem::read_symlink(entry.path() / "exe", ignored) != executable)
            continue;
        std::ifstream file(entry.path() / "environ", std::ios::binary);
        const std::string environment{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        // Entries are separated by NUL bytes; match a whole entry.
        if ((std::string(1, '\0') + environment).find('\0' + environmentEntry + '\0') != std::string::npos)
            found.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return found;
}

} // namespace orvane::testing
