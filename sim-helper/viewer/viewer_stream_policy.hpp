#pragma once
// What the viewer streams and to whom. The helper runs one stream in one codec for every
// browser: H.264 while every watching browser can decode it, JPEG as soon as one cannot (a
// browser that asked for H.264 draws JPEG frames too). Each browser starts, and restarts after
// missing frames, at an H.264 key frame; JPEG frames stand alone.

#include <optional>
#include <string>
#include <string_view>

#include "logic/binary_frame.hpp"

namespace orvane::simhelper {

enum class StreamCodec { jpeg, h264 };

namespace ViewerStreamPolicy {

// The "codec" parameter of "start_stream", and the viewer's ?codec= query value.
std::string codecName(StreamCodec codec);
std::optional<StreamCodec> parseCodec(std::string_view name);

// The codec the stream should run in for the browsers now watching. With nobody watching it
// stays as it is, so that a reload does not restart the stream twice.
StreamCodec streamCodecFor(int h264Viewers, int jpegViewers, StreamCodec current);

struct ViewerState {
    bool waitingForKeyframe = true;
};

// Whether one stream frame goes to a browser. An H.264 frame goes only once the browser has a
// key frame to start from; a missed frame (`missedFrames`) makes it wait for the next one.
bool shouldForward(ViewerState& state, const BinaryFrameHeader& header, bool missedFrames = false);

} // namespace ViewerStreamPolicy

} // namespace orvane::simhelper
