#pragma once
// The helper as the benchmarks run it: started on a desktop's display, attached, switched to
// binary frames and streaming in one codec.

#include <chrono>
#include <memory>
#include <string>

#include "helper_process.hpp"
#include "process_stats.hpp"
#include "support/headless_desktop.hpp"

namespace orvane::simhelper::bench {

// A loaded machine can take seconds to attach; the answer must be read before binary frames.
inline constexpr auto attachBound = std::chrono::seconds(30);
inline constexpr auto shutdownBound = std::chrono::seconds(5);

// Nothing with `error` when the helper does not start or cannot attach.
inline std::unique_ptr<HelperProcess> startStreamingHelper(const testing::HeadlessDesktop& desktop, const std::string& codec, int fps,
    int maxDim, std::string& error)
{
    auto helper = HelperProcess::start(desktop.environment(), error);
    if (!helper)
        return nullptr;
    const auto attached = helper->ask(R"({"cmd":"attach","udid":")" + desktop.display() + "\"}", attachBound);
    if (attached.value("ok", false) != true) {
        error = "attach: " + attached.dump();
        return nullptr;
    }
    helper->ask(R"({"cmd":"set_protocol","mode":"binary"})");
    helper->send(R"({"cmd":"start_stream","fps":)" + std::to_string(fps) + R"(,"max_dim":)" + std::to_string(maxDim) + R"(,"codec":")"
        + codec + "\"}");
    return helper;
}

// What a reader of the stream saw over one measured period.
struct StreamMeasurement {
    int frames = 0;     // stream frames of every codec
    int otherCodec = 0; // of them, frames not in the codec asked for (the JPEG fallback)
    double bytes = 0;   // payload bytes of the frames in the codec asked for
    double seconds = 0;
    double cpuSeconds = 0; // the helper's
    double framesPerSecond() const { return seconds > 0 ? frames / seconds : 0; }
    double cpuMsPerFrame() const { return frames ? 1000 * cpuSeconds / frames : 0; }
    double bytesPerFrame() const { return frames > otherCodec ? bytes / (frames - otherCodec) : 0; }
};

// Reads the stream for `warmUp` uncounted, then counts frames, bytes and the helper's CPU for
// `duration`.
inline StreamMeasurement measureStream(HelperProcess& helper, FrameCodec codec, std::chrono::milliseconds warmUp,
    std::chrono::milliseconds duration)
{
    using Clock = std::chrono::steady_clock;
    constexpr auto readBound = std::chrono::milliseconds(50);
    StreamMeasurement result;
    auto drain = [&](Clock::time_point until, bool count) {
        while (Clock::now() < until) {
            auto frame = helper.readFrame(readBound);
            if (!frame || frame->header.kind != FrameKind::streamFrame || !count)
                continue;
            ++result.frames;
            if (frame->header.codec == codec)
                result.bytes += static_cast<double>(frame->payload.size());
            else
                ++result.otherCodec;
        }
    };
    drain(Clock::now() + warmUp, false);
    const double cpuStart = cpuSecondsOf(helper.pid());
    const auto start = Clock::now();
    drain(start + duration, true);
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    result.cpuSeconds = cpuSecondsOf(helper.pid()) - cpuStart;
    return result;
}

inline void shutDown(HelperProcess& helper)
{
    helper.send(R"({"cmd":"shutdown"})");
    helper.exitCode(shutdownBound);
}

} // namespace orvane::simhelper::bench
