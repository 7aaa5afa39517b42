#include "viewer/stream_demand.hpp"

namespace orvane::simhelper {

StreamDemand::StreamDemand(HelperLink& helper, StreamCodec initial, int fps) : helper_(helper), fps_(fps), current_(initial)
{
    std::lock_guard guard(lock_);
    startStream();
}

void StreamDemand::join(StreamCodec codec)
{
    std::lock_guard guard(lock_);
    ++(codec == StreamCodec::h264 ? h264Viewers_ : jpegViewers_);
    const auto next = ViewerStreamPolicy::streamCodecFor(h264Viewers_, jpegViewers_, current_);
    if (next != current_) {
        current_ = next;
        startStream();
    } else if (current_ == StreamCodec::h264) {
        helper_.send({{"cmd", "request_keyframe"}});
    }
}

void StreamDemand::leave(StreamCodec codec)
{
    std::lock_guard guard(lock_);
    --(codec == StreamCodec::h264 ? h264Viewers_ : jpegViewers_);
    const auto next = ViewerStreamPolicy::streamCodecFor(h264Viewers_, jpegViewers_, current_);
    if (next != current_) {
        current_ = next;
        startStream();
    }
}

void StreamDemand::startStream()
{
    helper_.send({{"cmd", "start_stream"}, {"codec", ViewerStreamPolicy::codecName(current_)}, {"fps", fps_}});
}

} // namespace orvane::simhelper
