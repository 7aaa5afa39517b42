#pragma once
// The built helper as a child process of the test, with its standard input and output on
// pipes: send command lines, read JSON lines or binary frames, each read bounded. The test
// support's child process is used for the process; reading is done here because the helper
// mixes JSON lines and binary frames on one stream.

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "logic/binary_frame.hpp"
#include "support/child_process.hpp"
#include "support/headless_desktop.hpp"

namespace orvane::simhelper {

class HelperProcess {
public:
    static std::unique_ptr<HelperProcess> start(const std::vector<std::string>& environment, std::string& error)
    {
        testing::ChildOptions options;
        options.environment = environment;
        options.pipeInput = true;
        options.pipeOutput = true;
        auto child = testing::ChildProcess::spawn({ORVANE_SIM_HELPER_PATH}, options, error);
        if (!child)
            return nullptr;
        return std::unique_ptr<HelperProcess>(new HelperProcess(std::move(child)));
    }

    bool send(const std::string& line) { return child_->writeInput(line + "\n"); }

    std::optional<nlohmann::json> readJson(std::chrono::milliseconds bound = std::chrono::milliseconds(5000))
    {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        while (true) {
            if (auto end = buffer_.find('\n'); end != std::string::npos) {
                auto line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                return nlohmann::json::parse(line, nullptr, false);
            }
            if (!fill(deadline))
                return std::nullopt;
        }
    }

    // Sends a command and reads its JSON answer.
    nlohmann::json ask(const std::string& line, std::chrono::milliseconds bound = std::chrono::milliseconds(5000))
    {
        send(line);
        return readJson(bound).value_or(nlohmann::json());
    }

    std::optional<BinaryFrameReader::Frame> readFrame(std::chrono::milliseconds bound = std::chrono::milliseconds(5000))
    {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        while (true) {
            reader_.feed(buffer_);
            buffer_.clear();
            BinaryFrameReader::Frame frame;
            const auto result = reader_.next(frame);
            if (result == BinaryFrameReader::ReadResult::frame)
                return frame;
            if (result == BinaryFrameReader::ReadResult::error)
                return std::nullopt;
            if (!fill(deadline))
                return std::nullopt;
        }
    }

    void closeInput() { child_->closeInput(); }
    // The exit code once the helper ended, waiting at most `bound`.
    std::optional<int> exitCode(std::chrono::milliseconds bound)
    {
        auto status = child_->wait(bound);
        if (!status)
            return std::nullopt;
        return testing::exitCodeOf(*status);
    }
    pid_t pid() const { return child_->pid(); }

private:
    explicit HelperProcess(std::unique_ptr<testing::ChildProcess> child) : child_(std::move(child)) {}

    // Reads what is available, waiting until `deadline`; false on time-out or end of output.
    bool fill(std::chrono::steady_clock::time_point deadline)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd fd{child_->outputDescriptor(), POLLIN, 0};
        if (poll(&fd, 1, static_cast<int>(left.count())) <= 0)
            return false;
        char chunk[65536];
        const ssize_t count = read(child_->outputDescriptor(), chunk, sizeof chunk);
        if (count <= 0)
            return false;
        buffer_.append(chunk, static_cast<std::size_t>(count));
        return true;
    }

    std::unique_ptr<testing::ChildProcess> child_;
    std::string buffer_;
    BinaryFrameReader reader_;
};

// A zenity entry dialog on `desktop`, titled `title`, whose answer (the entry's text) can be
// read from its standard output; started and shown, or nothing with `error` set.
inline std::unique_ptr<testing::ChildProcess> startEntryDialog(const testing::HeadlessDesktop& desktop, const std::string& title,
    std::string& error, const std::vector<std::string>& extra = {})
{
    testing::ChildOptions options;
    options.environment = desktop.environment();
    options.pipeOutput = true;
    std::vector<std::string> argv = {"zenity", "--entry", "--title=" + title};
    argv.insert(argv.end(), extra.begin(), extra.end());
    auto dialog = testing::ChildProcess::spawn(argv, options, error);
    if (dialog && !desktop.waitForWindow(title, std::chrono::seconds(15))) {
        error = "the dialog did not show";
        return nullptr;
    }
    return dialog;
}

// The first element of `display`'s accessibility tree with `role` and `name`, read through a
// helper of its own; asked again until it shows or `bound` has passed. Absent with the last tree
// read in `lastTree`.
inline std::optional<nlohmann::json> findAxNode(const testing::HeadlessDesktop& desktop, const std::string& role, const std::string& name,
    std::chrono::milliseconds bound, nlohmann::json& lastTree)
{
    std::string error;
    auto helper = HelperProcess::start(desktop.environment(), error);
    if (!helper)
        return std::nullopt;
    helper->ask(R"({"cmd":"attach","udid":")" + desktop.display() + "\"}");
    std::optional<nlohmann::json> found;
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!found && std::chrono::steady_clock::now() < deadline) {
        lastTree = helper->ask(R"({"cmd":"ax_tree"})", std::chrono::seconds(15));
        for (const auto& node : lastTree["ax_nodes"])
            if (node["role"] == role && node["name"] == name)
                found = node;
        if (!found)
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    helper->closeInput();
    helper->exitCode(std::chrono::seconds(5));
    return found;
}

} // namespace orvane::simhelper
