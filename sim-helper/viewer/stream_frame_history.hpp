#pragma once
// The viewer's memory of the helper's latest stream frames, so that every browser gets each
// frame in order (an H.264 stream is useless with a frame missing) while a slow browser never
// makes memory grow: the history holds at most `maxFrames` frames and `maxBytes` bytes and drops
// the oldest first. A viewer that falls behind the oldest kept frame is told it missed some, and
// waits for the next key frame.
//
// Not thread-safe: its owner guards it.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "logic/binary_frame.hpp"

namespace orvane::simhelper {

class StreamFrameHistory {
public:
    static constexpr std::size_t defaultMaxFrames = 120;
    static constexpr std::size_t defaultMaxBytes = 16 * 1024 * 1024;

    struct Frame {
        BinaryFrameHeader header;
        // The frame as the helper framed it: the 24-byte header, then the payload.
        std::shared_ptr<const std::string> bytes;
    };
    struct Batch {
        std::vector<Frame> frames;
        // Frames after the viewer's last one were dropped before it could take them.
        bool missed = false;
    };

    explicit StreamFrameHistory(std::size_t maxFrames = defaultMaxFrames, std::size_t maxBytes = defaultMaxBytes)
        : maxFrames_(maxFrames), maxBytes_(maxBytes)
    {
    }

    // Keeps a frame; its seq must be higher than every kept one (the helper counts up).
    void add(const BinaryFrameHeader& header, const std::string& payload);
    // Every kept frame whose seq is above `afterSeq`, oldest first.
    Batch after(std::uint64_t afterSeq) const;
    // The seq of the newest frame ever added, 0 before the first.
    std::uint64_t latestSeq() const { return latestSeq_; }
    std::size_t keptBytes() const { return keptBytes_; }
    std::size_t keptFrames() const { return frames_.size(); }

private:
    std::size_t maxFrames_;
    std::size_t maxBytes_;
    std::deque<Frame> frames_;
    std::size_t keptBytes_ = 0;
    std::uint64_t latestSeq_ = 0;
    // The seq of the newest frame dropped to stay within bounds.
    std::uint64_t droppedUpTo_ = 0;
};

} // namespace orvane::simhelper
