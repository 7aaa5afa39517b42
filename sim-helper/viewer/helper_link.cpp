#include "viewer/helper_link.hpp"

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "logic/binary_frame.hpp"

extern char** environ;

namespace orvane::simhelper {

std::unique_ptr<HelperLink> HelperLink::start(const std::string& helperPath, std::string& error)
{
    int input[2];
    int output[2];
    if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0) {
        error = "pipe failed";
        return nullptr;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    pid_t pid = 0;
    char* argv[] = {const_cast<char*>(helperPath.c_str()), nullptr};
    const int status = posix_spawn(&pid, helperPath.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(input[0]);
    close(output[1]);
    if (status != 0) {
        close(input[1]);
        close(output[0]);
        error = "cannot start " + helperPath;
        return nullptr;
    }
    return std::unique_ptr<HelperLink>(new HelperLink(pid, input[1], output[0]));
}

HelperLink::HelperLink(pid_t pid, int input, int output) : pid_(pid), input_(input), output_(output)
{
    // The first command switches to binary frames; its answer is the one JSON line. It is
    // written before anything else can be.
    send({{"cmd", "set_protocol"}, {"mode", "binary"}});
    reader_ = std::thread([this] { read(); });
}

HelperLink::~HelperLink()
{
    send({{"cmd", "shutdown"}});
    close(input_);
    const auto deadline = std::chrono::steady_clock::now() + helperExitBound;
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The helper is gone, so its output ends and the reader returns.
    reader_.join();
    close(output_);
}

bool HelperLink::send(const nlohmann::json& command)
{
    const std::string line = command.dump() + "\n";
    std::lock_guard guard(writeLock_);
    std::size_t written = 0;
    while (written < line.size()) {
        const ssize_t count = write(input_, line.data() + written, line.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        written += static_cast<std::size_t>(count);
    }
    return true;
}

std::optional<nlohmann::json> HelperLink::answer(std::int64_t id, std::chrono::milliseconds bound)
{
    std::unique_lock lock(lock_);
    if (!changed_.wait_for(lock, bound, [&] { return answers_.count(id) > 0 || ended_; }))
        return std::nullopt;
    auto it = answers_.find(id);
    if (it == answers_.end())
        return std::nullopt;
    auto body = std::move(it->second);
    answers_.erase(it); // answers are taken once, so the table stays small
    return body;
}

std::optional<std::pair<std::uint64_t, std::string>> HelperLink::frameAfter(std::uint64_t afterSeq, std::chrono::milliseconds bound)
{
    std::unique_lock lock(lock_);
    if (!changed_.wait_for(lock, bound, [&] { return frameSeq_ > afterSeq || ended_; }) || frameSeq_ <= afterSeq)
        return std::nullopt;
    return std::make_pair(frameSeq_, frame_);
}

std::optional<StreamFrameHistory::Batch> HelperLink::streamFramesAfter(std::uint64_t afterSeq, std::chrono::milliseconds bound)
{
    std::unique_lock lock(lock_);
    changed_.wait_for(lock, bound, [&] { return history_.latestSeq() > afterSeq || ended_; });
    if (ended_)
        return std::nullopt;
    return history_.after(afterSeq);
}

std::uint64_t HelperLink::latestStreamSeq()
{
    std::lock_guard guard(lock_);
    return history_.latestSeq();
}

void HelperLink::read()
{
    std::string pending;
    bool binary = false;
    BinaryFrameReader reader;
    char chunk[65536];
    while (true) {
        const ssize_t count = ::read(output_, chunk, sizeof chunk);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        std::string_view bytes(chunk, static_cast<std::size_t>(count));
        if (!binary) {
            pending.append(bytes);
            const auto newline = pending.find('\n');
            if (newline == std::string::npos)
                continue;
            binary = true;
            bytes = std::string_view(pending).substr(newline + 1);
        }
        reader.feed(bytes);
        pending.clear();
        BinaryFrameReader::Frame frame;
        BinaryFrameReader::ReadResult result;
        while ((result = reader.next(frame)) == BinaryFrameReader::ReadResult::frame) {
            std::lock_guard guard(lock_);
            if (frame.header.kind == FrameKind::streamFrame) {
                history_.add(frame.header, frame.payload);
                if (frame.header.codec == FrameCodec::jpeg) {
                    frameSeq_ = frame.header.seq;
                    frame_ = std::move(frame.payload);
                }
            } else if (frame.header.kind == FrameKind::jsonMessage) {
                auto body = nlohmann::json::parse(frame.payload, nullptr, false);
                if (body.is_object() && body.contains("id") && body["id"].is_number_integer())
                    answers_[body["id"].get<std::int64_t>()] = body;
            }
            changed_.notify_all();
        }
        if (result == BinaryFrameReader::ReadResult::error)
            break;
    }
    std::lock_guard guard(lock_);
    ended_ = true;
    changed_.notify_all();
}

} // namespace orvane::simhelper
