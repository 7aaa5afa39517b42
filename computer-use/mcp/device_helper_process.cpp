#include "device_helper_process.hpp"

#include "client/unblocked_spawn.hpp"
#include "helper_answer_reader.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace orvane::mcp {

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr auto exitPollMilliseconds = std::chrono::milliseconds(10);

void closeDescriptor(int& descriptor)
{
    if (descriptor >= 0)
        close(descriptor);
    descriptor = -1;
}

} // namespace

std::unique_ptr<DeviceHelperProcess> DeviceHelperProcess::start(const std::string& path, std::string& failure)
{
    if (access(path.c_str(), X_OK) != 0) {
        failure = "cannot run " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    int toHelper[2];
    int fromHelper[2];
    if (pipe2(toHelper, O_CLOEXEC) != 0) {
        failure = std::string("cannot make a pipe: ") + std::strerror(errno);
        return nullptr;
    }
    if (pipe2(fromHelper, O_CLOEXEC) != 0) {
        failure = std::string("cannot make a pipe: ") + std::strerror(errno);
        close(toHelper[0]);
        close(toHelper[1]);
        return nullptr;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toHelper[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromHelper[1], STDOUT_FILENO);
    std::string program = path;
    char* argv[] = {program.data(), nullptr};
    std::unique_ptr<DeviceHelperProcess> process(new DeviceHelperProcess());
    const int spawned = client::spawnWithNoSignalBlocked(process->pid_, path.c_str(), &actions, argv);
    posix_spawn_file_actions_destroy(&actions);
    close(toHelper[0]);
    close(fromHelper[1]);
    if (spawned != 0) {
        close(toHelper[1]);
        close(fromHelper[0]);
        process->pid_ = -1;
        failure = "cannot start " + path + ": " + std::strerror(spawned);
        return nullptr;
    }
    process->input_ = toHelper[1];
    process->output_ = fromHelper[0];
    fcntl(process->input_, F_SETFL, fcntl(process->input_, F_GETFL) | O_NONBLOCK);
    return process;
}

DeviceHelperProcess::~DeviceHelperProcess()
{
    closeDescriptor(input_);
    if (pid_ > 0 && !waitForExit(helperExitMilliseconds)) {
        kill(pid_, SIGKILL);
        int status = 0;
        if (waitpid(pid_, &status, 0) == pid_)
            status_ = status;
    }
    closeDescriptor(output_);
}

bool DeviceHelperProcess::running()
{
    if (status_ || pid_ <= 0)
        return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        status_ = status;
        return false;
    }
    return true;
}

bool DeviceHelperProcess::waitForExit(std::chrono::milliseconds bound)
{
    const auto deadline = Clock::now() + bound;
    while (running()) {
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(exitPollMilliseconds);
    }
    return true;
}

std::string DeviceHelperProcess::exitDescription() const
{
    if (!status_)
        return "still running";
    if (WIFEXITED(*status_))
        return "exit status " + std::to_string(WEXITSTATUS(*status_));
    if (WIFSIGNALED(*status_))
        return "signal " + std::to_string(WTERMSIG(*status_));
    return "status " + std::to_string(*status_);
}

DeviceHelperProcess::Exchange DeviceHelperProcess::exchange(const std::string& command, const nlohmann::json& parameters, const Wait& wait)
{
    Exchange exchange;
    const std::int64_t id = nextId_++;
    json message = parameters.is_object() ? parameters : json::object();
    message["cmd"] = command;
    message["id"] = id;
    std::string pending = message.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
    const auto started = Clock::now();
    const auto deadline = started + wait.answerBound;
    auto nextTick = started + wait.tickInterval;
    for (;;) {
        if (auto answer = HelperAnswerReader::takeAnswer(buffer_, id)) {
            exchange.end = End::Answered;
            exchange.answer = std::move(*answer);
            return exchange;
        }
        if (buffer_.size() > maximumLineBytes) {
            exchange.failure = "the device helper wrote a line longer than " + std::to_string(maximumLineBytes) + " bytes";
            return exchange;
        }
        const auto now = Clock::now();
        if (now >= deadline) {
            exchange.end = End::TimedOut;
            exchange.failure = "no answer to " + command + " within "
                + std::to_string(std::chrono::duration_cast<std::chrono::seconds>(wait.answerBound).count()) + " s";
            return exchange;
        }
        if (wait.onTick && now >= nextTick) {
            wait.onTick(std::chrono::duration_cast<std::chrono::milliseconds>(now - started));
            nextTick += wait.tickInterval;
        }
        const auto until = std::min(deadline, wait.onTick ? nextTick : deadline);
        const int timeout
            = static_cast<int>(std::max<std::int64_t>(1, std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count()));
        // Reading goes on while the command is written, so a helper busy writing an earlier
        // answer never blocks both sides.
        pollfd descriptors[3] = {{output_, POLLIN, 0}, {pending.empty() ? -1 : input_, POLLOUT, 0}, {wait.wakeDescriptor, POLLIN, 0}};
        const int ready = poll(descriptors, 3, timeout);
        if (ready < 0 && errno != EINTR) {
            exchange.failure = std::string("cannot wait for the device helper: ") + std::strerror(errno);
            return exchange;
        }
        if (ready <= 0)
            continue;
        if (descriptors[2].revents != 0) {
            exchange.end = End::Cancelled;
            return exchange;
        }
        if (descriptors[1].revents & (POLLERR | POLLHUP)) {
            exchange.failure = "the device helper closed its input";
            return exchange;
        }
        if (descriptors[1].revents & POLLOUT) {
            const ssize_t written = write(input_, pending.data(), pending.size());
            if (written < 0 && errno != EAGAIN && errno != EINTR) {
                exchange.failure = std::string("cannot write to the device helper: ") + std::strerror(errno);
                return exchange;
            }
            if (written > 0)
                pending.erase(0, static_cast<std::size_t>(written));
        }
        if (descriptors[0].revents != 0) {
            char chunk[65536];
            const ssize_t count = read(output_, chunk, sizeof chunk);
            if (count == 0 || (count < 0 && errno != EINTR && errno != EAGAIN)) {
                exchange.failure = "the device helper closed its output";
                return exchange;
            }
            if (count > 0)
                buffer_.append(chunk, static_cast<std::size_t>(count));
        }
    }
}

} // namespace orvane::mcp
