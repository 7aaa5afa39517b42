#include "viewer/stream_frame_history.hpp"

namespace orvane::simhelper {

void StreamFrameHistory::add(const BinaryFrameHeader& header, const std::string& payload)
{
    auto encoded
        = BinaryFrame::encodeHeader(header.kind, header.codec, header.flags, header.seq, header.width, header.height, payload.size());
    if (!encoded)
        return;
    auto bytes = std::make_shared<std::string>(reinterpret_cast<const char*>(encoded->data()), encoded->size());
    bytes->append(payload);
    keptBytes_ += bytes->size();
    frames_.push_back({header, std::move(bytes)});
    latestSeq_ = header.seq;
    // The newest frame always stays, even when it alone is larger than the byte bound.
    while (frames_.size() > 1 && (frames_.size() > maxFrames_ || keptBytes_ > maxBytes_)) {
        droppedUpTo_ = frames_.front().header.seq;
        keptBytes_ -= frames_.front().bytes->size();
        frames_.pop_front();
    }
}

StreamFrameHistory::Batch StreamFrameHistory::after(std::uint64_t afterSeq) const
{
    Batch batch;
    batch.missed = afterSeq < droppedUpTo_;
    for (const auto& frame : frames_)
        if (frame.header.seq > afterSeq)
            batch.frames.push_back(frame);
    return batch;
}

} // namespace orvane::simhelper
