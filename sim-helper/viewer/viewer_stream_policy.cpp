#include "viewer/viewer_stream_policy.hpp"

namespace orvane::simhelper {

std::string ViewerStreamPolicy::codecName(StreamCodec codec)
{
    return codec == StreamCodec::h264 ? "h264" : "jpeg";
}

std::optional<StreamCodec> ViewerStreamPolicy::parseCodec(std::string_view name)
{
    if (name == "h264")
        return StreamCodec::h264;
    if (name == "jpeg")
        return StreamCodec::jpeg;
    return std::nullopt;
}

StreamCodec ViewerStreamPolicy::streamCodecFor(int h264Viewers, int jpegViewers, StreamCodec current)
{
    if (jpegViewers > 0)
        return StreamCodec::jpeg;
    if (h264Viewers > 0)
        return StreamCodec::h264;
    return current;
}

bool ViewerStreamPolicy::shouldForward(ViewerState& state, const BinaryFrameHeader& header, bool missedFrames)
{
    if (header.kind != FrameKind::streamFrame)
        return false;
    if (missedFrames)
        state.waitingForKeyframe = true;
    if (header.codec == FrameCodec::jpeg)
        return true;
    if (header.codec != FrameCodec::h264)
        return false;
    if (header.flags & FrameFlags::keyFrame)
        state.waitingForKeyframe = false;
    return !state.waitingForKeyframe;
}

} // namespace orvane::simhelper
