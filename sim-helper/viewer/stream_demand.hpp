#pragma once
// Keeps the helper's one stream in the codec its watching browsers need: every browser that
// opens a stream joins with the codec it can show and leaves when it goes. A change of codec
// restarts the helper's stream (which starts with a key frame); an H.264 browser that joins a
// running H.264 stream asks for a key frame to start from.
//
// Thread rules: every method may be called from any connection thread.

#include <mutex>

#include "viewer/helper_link.hpp"
#include "viewer/viewer_stream_policy.hpp"

namespace orvane::simhelper {

class StreamDemand {
public:
    // Starts the helper's stream in `initial` at `fps` frames per second.
    StreamDemand(HelperLink& helper, StreamCodec initial, int fps);
    StreamDemand(const StreamDemand&) = delete;
    StreamDemand& operator=(const StreamDemand&) = delete;

    // One browser watching for as long as it lives.
    class Watch {
    public:
        Watch(StreamDemand& demand, StreamCodec codec) : demand_(demand), codec_(codec) { demand_.join(codec_); }
        ~Watch() { demand_.leave(codec_); }
        Watch(const Watch&) = delete;
        Watch& operator=(const Watch&) = delete;

    private:
        StreamDemand& demand_;
        StreamCodec codec_;
    };

private:
    void join(StreamCodec codec);
    void leave(StreamCodec codec);
    // Under lock_.
    void startStream();

    HelperLink& helper_;
    int fps_;
    std::mutex lock_;
    StreamCodec current_;
    int h264Viewers_ = 0;
    int jpegViewers_ = 0;
};

} // namespace orvane::simhelper
