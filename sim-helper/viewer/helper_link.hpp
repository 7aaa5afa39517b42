#pragma once
// The viewer's link to one orvane_sim_helper child: it starts the helper with pipes, switches
// it to binary frames and keeps the stream's frames: the latest JPEG frame for still pictures and
// a bounded history of every codec's frames for browsers that need each one (a slow browser
// never makes frames pile up). Commands are written one line at a time.
//
// Thread rules: a reader thread owns the helper's output; every public method may be called
// from any thread. The destructor asks the helper to shut down,
// waits a bounded time, then kills it, and joins the reader.

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "viewer/stream_frame_history.hpp"

namespace orvane::simhelper {

class HelperLink {
public:
    static constexpr auto helperExitBound = std::chrono::milliseconds(3000);

    static std::unique_ptr<HelperLink> start(const std::string& helperPath, std::string& error);
    ~HelperLink();
    HelperLink(const HelperLink&) = delete;
    HelperLink& operator=(const HelperLink&) = delete;

    bool send(const nlohmann::json& command);
    // The answer to the command with `id`, waiting at most `bound`.
    std::optional<nlohmann::json> answer(std::int64_t id, std::chrono::milliseconds bound);
    // The newest JPEG frame after `afterSeq`, waiting at most `bound`; its seq is returned too.
    std::optional<std::pair<std::uint64_t, std::string>> frameAfter(std::uint64_t afterSeq, std::chrono::milliseconds bound);
    // The stream frames (both codecs) after `afterSeq`, waiting at most `bound` for one;
    // nothing once the helper's output has ended.
    std::optional<StreamFrameHistory::Batch> streamFramesAfter(std::uint64_t afterSeq, std::chrono::milliseconds bound);
    // The seq of the newest stream frame so far, 0 before the first.
    std::uint64_t latestStreamSeq();

private:
    HelperLink(pid_t pid, int input, int output);
    void read();

    pid_t pid_;
    int input_;
    int output_;
    std::mutex writeLock_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::uint64_t frameSeq_ = 0;
    std::string frame_;
    StreamFrameHistory history_;
    std::map<std::int64_t, nlohmann::json> answers_;
    bool ended_ = false;
    std::thread reader_;
};

} // namespace orvane::simhelper
