// The helper's H.264 encoder against ffmpeg's libx264 (`-preset ultrafast -tune zerolatency`) on the
// same frames: a deterministic 1280×800 animation of a scrolling text page (SyntheticPage), at
// 60 fps with the helper's key-frame interval (2 × fps). For each encoder: bytes per frame, the
// picture quality of the decoded stream against the source frames (ffmpeg's SSIM and PSNR
// filters), and CPU time per frame (the helper's encoder in this process, conversion included;
// ffmpeg as a whole process, its BGRA conversion and threads included). ffmpeg is run at the
// helper's bit rate and at a sweep of CRF values, so that its bytes at the helper's SSIM and PSNR can be
// interpolated. Then the helper program streams an animated page (Chromium, CSS animations) at
// 60 fps: the frames per second it delivers and its CPU per frame, beside ffmpeg grabbing the same
// display (x11grab) into libx264 with the same preset.
//
//   taskset -c 0,1 sim_helper_h264_bench [frames] [stream seconds]
//   sim_helper_h264_bench --raw-frames [frames] | ffmpeg -f rawvideo -pix_fmt bgra -video_size 1280x800 -i - …
//     (the same frames on standard output, for trying other encoders and settings)
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>
#include <vector>

#include "access_unit_counter.hpp"
#include "animated_page.hpp"
#include "damage_burst_counter.hpp"
#include "process_stats.hpp"
#include "codec/h264_stream_encoder.hpp"
#include "streaming_helper.hpp"
#include "synthetic_page.hpp"

using namespace orvane;
using namespace orvane::simhelper;
using orvane::simhelper::bench::SyntheticPage;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

constexpr int width = 1280;
constexpr int height = 800;
constexpr int fps = 60;
constexpr int maxDim = 1280;
constexpr std::int64_t helperBitrate = 4000000;
constexpr auto ffmpegBound = 600s;
constexpr auto settle = 2s;
constexpr auto warmUp = 1s;
constexpr int crfSweep[] = {17, 20, 23, 26, 29};

struct Result {
    std::string name;
    double bytesPerFrame = 0;
    double cpuMsPerFrame = 0;
    double ssim = 0;    // luma
    double ssimAll = 0; // luma and both chroma planes, weighted 4:1:1
    double psnr = 0;    // luma
};

double processCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec + now.tv_nsec / 1e9;
}

double childrenCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

bool writeAll(int fd, const std::uint8_t* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = write(fd, data, size);
        if (written <= 0)
            return false;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const std::vector<std::string> rawInput = {"-f", "rawvideo", "-pix_fmt", "bgra", "-video_size",
    std::to_string(width) + "x" + std::to_string(height), "-framerate", std::to_string(fps), "-i", "pipe:0"};

// Runs ffmpeg with the page's frames on its standard input; its CPU seconds, or nothing when it failed.
std::optional<double> runFfmpegOnFrames(const SyntheticPage& page, int frames, std::vector<std::string> arguments, const std::string& logPath)
{
    testing::ChildOptions options;
    options.pipeInput = true;
    options.outputFile = logPath;
    std::string error;
    const double cpuBefore = childrenCpuSeconds();
    auto ffmpeg = testing::ChildProcess::spawn(arguments, options, error);
    if (!ffmpeg) {
        std::fprintf(stderr, "ffmpeg: %s\n", error.c_str());
        return std::nullopt;
    }
    std::vector<std::uint8_t> frame;
    for (int index = 0; index < frames; ++index) {
        page.render(index, frame);
        if (!writeAll(ffmpeg->inputDescriptor(), frame.data(), frame.size()))
            break;
    }
    ffmpeg->closeInput();
    const auto status = ffmpeg->wait(ffmpegBound);
    if (!status || testing::exitCodeOf(*status) != 0) {
        std::fprintf(stderr, "ffmpeg failed; see %s\n", logPath.c_str());
        return std::nullopt;
    }
    return childrenCpuSeconds() - cpuBefore;
}

double numberAfter(const std::string& text, const std::string& label)
{
    const auto at = text.rfind(label);
    return at == std::string::npos ? 0 : std::atof(text.c_str() + at + label.size());
}

// SSIM and PSNR of a decoded stream against the page's frames, converted to 4:2:0 by ffmpeg. The
// encoders are matched on luma: libyuv (the helper's conversion) and swscale filter chroma
// differently (box against bicubic), which alone puts the chroma planes of the same frames 48.7 dB
// (U) and 55.0 dB (V) apart, luma 66.7 dB.
bool measureQuality(const SyntheticPage& page, int frames, const std::string& stream, const std::string& folder, Result& result)
{
    std::vector<std::string> arguments
        = {"ffmpeg", "-hide_banner", "-nostats", "-framerate", std::to_string(fps), "-f", "h264", "-i", stream};
    arguments.insert(arguments.end(), rawInput.begin(), rawInput.end());
    arguments.insert(arguments.end(), {"-lavfi", "[0:v]split[a][b];[1:v]split[c][d];[a][c]ssim;[b][d]psnr", "-f", "null", "-"});
    const std::string log = folder + "/quality.log";
    if (!runFfmpegOnFrames(page, frames, arguments, log))
        return false;
    const std::string text = readFile(log);
    result.ssim = numberAfter(text, "SSIM Y:");
    result.ssimAll = numberAfter(text, "All:");
    result.psnr = numberAfter(text, "PSNR y:");
    return result.ssim > 0;
}

// SSIM as decibels, -10 log10(1 - SSIM): the scale on which bytes grow about evenly.
double ssimDecibels(double ssim)
{
    return -10 * std::log10(std::max(1e-9, 1 - ssim));
}

std::optional<Result> encodeWithHelper(const SyntheticPage& page, int frames, const std::string& folder)
{
    H264StreamEncoder encoder(fps, helperBitrate);
    const std::string path = folder + "/helper.h264";
    std::ofstream out(path, std::ios::binary);
    std::vector<std::uint8_t> frame;
    double cpu = 0;
    double bytes = 0;
    int keyframes = 0;
    for (int index = 0; index < frames; ++index) {
        page.render(index, frame);
        const FramebufferPixels pixels{frame.data(), width, height, width * 4, frame.size()};
        const double before = processCpuSeconds();
        auto encoded = encoder.encodePixels(pixels, maxDim, index == 0, 0);
        cpu += processCpuSeconds() - before;
        if (!encoded) {
            std::fprintf(stderr, "helper: frame %d did not encode\n", index);
            return std::nullopt;
        }
        keyframes += encoded->isKeyframe ? 1 : 0;
        bytes += static_cast<double>(encoded->data.size());
        out << encoded->data;
    }
    out.close();
    Result result{"helper " + std::to_string(helperBitrate / 1000) + " kb/s (" + std::to_string(keyframes) + " key frames)", bytes / frames,
        1000 * cpu / frames};
    if (!measureQuality(page, frames, path, folder, result))
        return std::nullopt;
    return result;
}

std::optional<Result> encodeWithFfmpeg(const SyntheticPage& page, int frames, const std::string& folder, const std::string& name,
    const std::vector<std::string>& rate)
{
    const std::string path = folder + "/ffmpeg.h264";
    std::vector<std::string> arguments = {"ffmpeg", "-hide_banner", "-nostats", "-loglevel", "error", "-y"};
    arguments.insert(arguments.end(), rawInput.begin(), rawInput.end());
    arguments.insert(arguments.end(), {"-c:v", "libx264", "-preset", "ultrafast", "-tune", "zerolatency", "-g", std::to_string(2 * fps)});
    arguments.insert(arguments.end(), rate.begin(), rate.end());
    arguments.insert(arguments.end(), {"-f", "h264", path});
    const auto cpu = runFfmpegOnFrames(page, frames, arguments, folder + "/ffmpeg.log");
    if (!cpu)
        return std::nullopt;
    Result result{"ffmpeg " + name, static_cast<double>(readFile(path).size()) / frames, 1000 * *cpu / frames};
    if (!measureQuality(page, frames, path, folder, result))
        return std::nullopt;
    return result;
}

// ffmpeg reading the frames without encoding them, as they come (`convert` false) or converted to
// 4:2:0: the shares of its CPU per frame that are not the encoder's.
std::optional<double> ffmpegInputCpuMsPerFrame(const SyntheticPage& page, int frames, const std::string& folder, bool convert)
{
    std::vector<std::string> arguments = {"ffmpeg", "-hide_banner", "-nostats", "-loglevel", "error"};
    arguments.insert(arguments.end(), rawInput.begin(), rawInput.end());
    if (convert)
        arguments.insert(arguments.end(), {"-pix_fmt", "yuv420p"});
    arguments.insert(arguments.end(), {"-f", "null", "-"});
    const auto cpu = runFfmpegOnFrames(page, frames, arguments, folder + "/input.log");
    if (!cpu)
        return std::nullopt;
    return 1000 * *cpu / frames;
}

void print(const Result& r)
{
    std::printf("%-36s %7.0f B/frame  SSIM Y %.5f (%5.2f dB) all %.5f  PSNR Y %5.2f dB  %6.2f ms CPU/frame\n", r.name.c_str(),
        r.bytesPerFrame, r.ssim, ssimDecibels(r.ssim), r.ssimAll, r.psnr, r.cpuMsPerFrame);
}

// ffmpeg's bytes per frame at the helper's quality, between the two sweep points around it (log
// bytes linear in decibels: SSIM's, or PSNR); nothing when the sweep does not reach it.
std::optional<double> bytesAtQuality(const std::vector<Result>& sweep, double (*decibels)(const Result&), double wanted)
{
    for (const auto& low : sweep)
        for (const auto& high : sweep) {
            if (decibels(low) > wanted || decibels(high) < wanted || decibels(high) <= decibels(low))
                continue;
            const double t = (wanted - decibels(low)) / (decibels(high) - decibels(low));
            // Neighbours only: no other point lies between the two.
            if (std::any_of(sweep.begin(), sweep.end(),
                    [&](const Result& r) { return decibels(r) > decibels(low) && decibels(r) < decibels(high); }))
                continue;
            return std::exp(std::log(low.bytesPerFrame) + t * (std::log(high.bytesPerFrame) - std::log(low.bytesPerFrame)));
        }
    return std::nullopt;
}

double ssimDecibelsOf(const Result& r)
{
    return ssimDecibels(r.ssim);
}
double psnrOf(const Result& r)
{
    return r.psnr;
}

// The helper program streaming the animated page in H.264 at 60 fps: frames delivered a second.
bool streamAnimatedPage(std::chrono::seconds duration)
{
    std::string error;
    auto device = bench::startAnimatedDevice(width, height, error);
    if (!device) {
        std::fprintf(stderr, "animated device: %s\n", error.c_str());
        return false;
    }
    std::this_thread::sleep_for(settle);
    auto helper = bench::startStreamingHelper(*device->desktop, "h264", fps, maxDim, error);
    if (!helper) {
        std::fprintf(stderr, "helper: %s\n", error.c_str());
        return false;
    }
    // What the page itself shows: the helper can send no more frames than the picture changes.
    bench::DamageBurstCounter pageChanges(device->desktop->display());
    const auto m = bench::measureStream(*helper, FrameCodec::h264, warmUp, duration);
    const double changesPerSecond = pageChanges.stop();
    bench::shutDown(*helper);
    std::printf("animated page, helper at %d fps: %.1f fps delivered, %.0f B/frame, %.2f ms CPU/frame (whole process), "
                "%d JPEG fallback frames; the page changed %.1f times a second%s\n",
        fps, m.framesPerSecond(), m.bytesPerFrame(), m.cpuMsPerFrame(), m.otherCodec, changesPerSecond,
        pageChanges.started() ? "" : " (not counted)");

    // ffmpeg grabbing the same display, as a user would stream it.
    testing::ChildOptions options;
    options.environment = device->desktop->environment();
    options.pipeOutput = true;
    auto ffmpeg = testing::ChildProcess::spawn({"ffmpeg", "-loglevel", "error", "-f", "x11grab", "-framerate", std::to_string(fps),
                                                   "-video_size", std::to_string(width) + "x" + std::to_string(height), "-i",
                                                   device->desktop->display(), "-c:v", "libx264", "-preset", "ultrafast", "-tune",
                                                   "zerolatency", "-g", std::to_string(2 * fps), "-f", "h264", "-"},
        options, error);
    if (!ffmpeg) {
        std::fprintf(stderr, "ffmpeg: %s\n", error.c_str());
        return false;
    }
    bench::AccessUnitCounter counter;
    double bytes = 0;
    auto drain = [&](Clock::time_point until) {
        int frames = 0;
        while (Clock::now() < until) {
            const auto chunk = bench::readAvailable(ffmpeg->outputDescriptor(), 50ms);
            bytes += static_cast<double>(chunk.size());
            frames += counter.feed(chunk);
        }
        return frames;
    };
    drain(Clock::now() + warmUp);
    bytes = 0;
    const double cpuStart = bench::cpuSecondsOf(ffmpeg->pid());
    const auto start = Clock::now();
    const int frames = drain(start + duration);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = bench::cpuSecondsOf(ffmpeg->pid()) - cpuStart;
    ffmpeg->terminate();
    const double ffmpegCpuMs = frames ? 1000 * cpu / frames : 0;
    std::printf("animated page, ffmpeg x11grab at %d fps: %.1f fps, %.0f B/frame (CRF 23), %.2f ms CPU/frame (whole process); "
                "helper/ffmpeg CPU per frame %.2f\n",
        fps, frames / seconds, frames ? bytes / frames : 0.0, ffmpegCpuMs, ffmpegCpuMs > 0 ? m.cpuMsPerFrame() / ffmpegCpuMs : 0.0);
    return true;
}

// Both encoders on `frames` frames of the page, with the comparisons at equal quality and CPU.
bool compareEncoders(int frames, const std::string& folder)
{
    const SyntheticPage page(width, height);
    std::printf("%d frames of %dx%d at %d fps, key frame every %d frames\n", frames, width, height, fps, 2 * fps);
    const auto helper = encodeWithHelper(page, frames, folder);
    if (!helper)
        return false;
    print(*helper);
    const auto sameRate = encodeWithFfmpeg(page, frames, folder, "-b:v " + std::to_string(helperBitrate / 1000) + "k",
        {"-b:v", std::to_string(helperBitrate / 1000) + "k"});
    if (!sameRate)
        return false;
    print(*sameRate);
    std::vector<Result> sweep;
    for (int crf : crfSweep) {
        auto result = encodeWithFfmpeg(page, frames, folder, "-crf " + std::to_string(crf), {"-crf", std::to_string(crf)});
        if (!result)
            return false;
        print(*result);
        sweep.push_back(*result);
    }
    for (const auto& [metric, decibels] : {std::pair{"luma SSIM", &ssimDecibelsOf}, {"luma PSNR", &psnrOf}}) {
        if (const auto bytes = bytesAtQuality(sweep, decibels, decibels(*helper)))
            std::printf("ffmpeg at the helper's %s (%.2f dB): %.0f B/frame; helper/ffmpeg bytes %.2f\n", metric, decibels(*helper), *bytes,
                helper->bytesPerFrame / *bytes);
        else
            std::printf("the CRF sweep does not reach the helper's %s\n", metric);
    }
    const auto nearest = *std::min_element(sweep.begin(), sweep.end(),
        [&](const Result& a, const Result& b) { return std::abs(a.ssim - helper->ssim) < std::abs(b.ssim - helper->ssim); });
    const auto reading = ffmpegInputCpuMsPerFrame(page, frames, folder, false);
    const auto converting = ffmpegInputCpuMsPerFrame(page, frames, folder, true);
    if (!reading || !converting)
        return false;
    std::printf("ffmpeg without encoding: %.2f ms CPU/frame reading the pipe, %.2f ms reading and converting to 4:2:0\n", *reading,
        *converting);
    std::printf("helper/ffmpeg CPU per frame against %s: %.2f of the whole process, %.2f without its pipe reading\n", nearest.name.c_str(),
        helper->cpuMsPerFrame / nearest.cpuMsPerFrame, helper->cpuMsPerFrame / (nearest.cpuMsPerFrame - *reading));
    return true;
}

// A folder of this run's files, removed with everything in it at the end.
struct TemporaryFolder {
    std::string path;
    ~TemporaryFolder()
    {
        std::error_code ignored;
        if (!path.empty())
            std::filesystem::remove_all(path, ignored);
    }
};

} // namespace

int main(int argc, char** argv)
{
    signal(SIGPIPE, SIG_IGN);
    if (argc > 1 && std::string(argv[1]) == "--raw-frames") {
        const SyntheticPage page(width, height);
        std::vector<std::uint8_t> frame;
        for (int index = 0, count = argc > 2 ? std::atoi(argv[2]) : 600; index < count; ++index) {
            page.render(index, frame);
            if (!writeAll(STDOUT_FILENO, frame.data(), frame.size()))
                return 1;
        }
        return 0;
    }
    const int frames = argc > 1 ? std::atoi(argv[1]) : 600;
    const auto streamSeconds = std::chrono::seconds(argc > 2 ? std::atoi(argv[2]) : 10);
    char folderTemplate[] = "/tmp/orvane-h264-bench-XXXXXX";
    if (!mkdtemp(folderTemplate))
        return 1;
    const TemporaryFolder folder{folderTemplate};
    if (frames > 0 && !compareEncoders(frames, folder.path))
        return 1;
    std::fflush(stdout);
    if (streamSeconds.count() > 0 && !streamAnimatedPage(streamSeconds))
        return 1;
    return 0;
}
