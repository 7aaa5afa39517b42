#include "stdio_transport.hpp"

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <iostream>
#include <thread>
#include <unistd.h>

namespace orvane::mcp {

namespace {

// The calls waiting for the worker. Bounded: a full queue refuses the call.
class CallQueue {
public:
    bool push(JsonRpc::Message message)
    {
        std::lock_guard lock(mutex_);
        if (queue_.size() >= StdioTransport::maxQueuedCalls)
            return false;
        queue_.push_back(std::move(message));
        ready_.notify_one();
        return true;
    }

    std::optional<JsonRpc::Message> pop()
    {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return closed_ || !queue_.empty(); });
        if (closed_)
            return std::nullopt;
        auto message = std::move(queue_.front());
        queue_.pop_front();
        return message;
    }

    // Queued calls are dropped: nobody reads their answers any more.
    void close()
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        queue_.clear();
        ready_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<JsonRpc::Message> queue_;
    bool closed_ = false;
};

} // namespace

StdioTransport::StdioTransport(McpServer& server, int input, int output) : server_(server), input_(input), output_(output) {}

void StdioTransport::write(const nlohmann::json& message)
{
    const std::string bytes = JsonRpc::line(message) + "\n";
    std::lock_guard lock(writeMutex_);
    if (outputBroken_)
        return;
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t count = ::write(output_, bytes.data() + written, bytes.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            outputBroken_ = true;
            std::cerr << "computer-use mcp: cannot write to standard output; answers are dropped\n";
            return;
        }
        written += static_cast<std::size_t>(count);
    }
}

int StdioTransport::run()
{
    const auto notify = [this](const nlohmann::json& notification) { write(notification); };
    CallQueue calls;
    std::thread worker([&] {
        while (auto message = calls.pop()) {
            if (auto answer = server_.handle(*message, notify))
                write(*answer);
        }
    });

    const auto handleLine = [&](std::string_view text) {
        if (!text.empty() && text.back() == '\r')
            text.remove_suffix(1);
        if (text.find_first_not_of(" \t") == std::string_view::npos)
            return;
        auto read = JsonRpc::read(text);
        if (auto* rejection = std::get_if<JsonRpc::Rejection>(&read)) {
            write(rejection->answer);
            return;
        }
        auto& message = std::get<JsonRpc::Message>(read);
        if (McpServer::waitsOnProvider(message)) {
            const auto id = message.id;
            if (!calls.push(std::move(message)))
                write(JsonRpc::error(id, JsonRpc::internalError, "Server busy: too many tool calls are waiting; try again"));
            return;
        }
        if (auto answer = server_.handle(message, notify))
            write(*answer);
    };

    std::string pending;
    bool discarding = false; // inside a message that was too long, up to its newline
    char chunk[65536];
    for (;;) {
        const ssize_t count = ::read(input_, chunk, sizeof chunk);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        std::string_view data(chunk, static_cast<std::size_t>(count));
        while (!data.empty()) {
            const auto end = data.find('\n');
            const auto piece = data.substr(0, end);
            if (!discarding) {
                if (pending.size() + piece.size() > maxMessageBytes) {
                    pending.clear();
                    discarding = true;
                    write(JsonRpc::error(nullptr, JsonRpc::invalidRequest,
                        "Invalid Request: a message is limited to " + std::to_string(maxMessageBytes) + " bytes"));
                } else {
                    pending.append(piece);
                }
            }
            if (end == std::string_view::npos)
                break;
            if (!discarding)
                handleLine(pending);
            pending.clear();
            discarding = false;
            data.remove_prefix(end + 1);
        }
    }
    if (!discarding && !pending.empty())
        handleLine(pending);
    calls.close();
    server_.cancelAll();
    worker.join();
    return 0;
}

} // namespace orvane::mcp
