#include "codec/h264_stream_encoder.hpp"

#include <libyuv/convert.h>
#include <libyuv/rotate_argb.h>
#include <libyuv/scale_argb.h>

extern "C" {
#include <x264.h>
}

#include "logic/annex_b.hpp"
#include "logic/command_parameters.hpp"
#include "codec/libyuv_rotation.hpp"
#include "logic/encoder_geometry.hpp"

namespace orvane::simhelper {

// One open x264 encoder with its input picture and the parameter sets it announced.
struct H264StreamEncoder::X264Session {
    x264_t* encoder = nullptr;
    x264_picture_t picture{};
    bool pictureAllocated = false;
    std::string sps;
    std::string pps;

    ~X264Session()
    {
        if (pictureAllocated)
            x264_picture_clean(&picture);
        if (encoder)
            x264_encoder_close(encoder);
    }
};

namespace {

void applyRate(x264_param_t& param, std::int64_t fps, std::int64_t bitrate)
{
    param.i_fps_num = static_cast<std::uint32_t>(fps);
    param.i_fps_den = 1;
    param.i_timebase_num = 1;
    param.i_timebase_den = static_cast<std::uint32_t>(fps);
    param.i_keyint_max = static_cast<int>(2 * fps);
    param.rc.i_rc_method = X264_RC_ABR;
    param.rc.i_bitrate = static_cast<int>(bitrate / 1000);
}

// Where the stream departs from the ultrafast preset, chosen by measurement with
// sim_helper_h264_bench (see bench/README.md), so that at one thread it spends fewer bytes than
// ffmpeg's ultrafast libx264 at the same SSIM and at most 0.7 of its CPU. Figures are for
// 1280×800 frames of a scrolling text page at 4 Mb/s:
// - CABAC: the preset turns it off, and the "main" profile does not turn it back on (without it
//   the stream is Constrained Baseline); 1.8 dB of SSIM at equal bytes for 0.8 ms a frame;
// - 4×4 intra partitions, in key frames and for intra blocks of delta frames: glyph edges;
// - a frame's quantiser follows its complexity less than x264's default (0.8 against 0.6): a
//   scroll gets the bits the still moments around it do not need, 0.6 dB at equal bytes.
// Measured and left out for their CPU: the deblocking filter with 8×8 inter partitions (+0.6 ms
// for 1.4 dB; the whole helper then took more than 0.7 of ffmpeg's CPU on an animated page),
// trellis quantisation (+1.1 ms for 0.2 dB), sub-pixel motion search (+1 ms for 0.1 dB).
void applyMainProfileTools(x264_param_t& param)
{
    param.b_cabac = 1;
    param.analyse.intra = X264_ANALYSE_I4x4;
    param.analyse.inter = X264_ANALYSE_I4x4;
    param.rc.f_qcompress = 0.8f;
}

} // namespace

H264StreamEncoder::H264StreamEncoder(std::int64_t fps, std::int64_t bitrate)
    : fps_(CommandParameters::clampFps(fps)), bitrate_(CommandParameters::clampBitrate(bitrate))
{
}

H264StreamEncoder::~H264StreamEncoder() = default;

std::int64_t H264StreamEncoder::fps() const
{
    std::lock_guard guard(lock_);
    return fps_;
}

std::int64_t H264StreamEncoder::bitrate() const
{
    std::lock_guard guard(lock_);
    return bitrate_;
}

std::int64_t H264StreamEncoder::buildCount() const
{
    std::lock_guard guard(lock_);
    return buildCount_;
}

void H264StreamEncoder::updateParams(std::int64_t fps, std::int64_t bitrate)
{
    std::lock_guard guard(lock_);
    fps_ = CommandParameters::clampFps(fps);
    bitrate_ = CommandParameters::clampBitrate(bitrate);
    if (!session_)
        return;
    x264_param_t param;
    x264_encoder_parameters(session_->encoder, &param);
    applyRate(param, fps_, bitrate_);
    // A setting the live encoder refuses is applied by a rebuild at the next frame.
    if (x264_encoder_reconfig(session_->encoder, &param) < 0)
        invalidateLocked();
}

void H264StreamEncoder::invalidate()
{
    std::lock_guard guard(lock_);
    invalidateLocked();
}

void H264StreamEncoder::invalidateLocked()
{
    session_.reset();
    configuredSize_ = {};
    configuredRotation_ = 0;
    configuredSource_ = {};
    scaled_ = {};
    rotated_ = {};
}

bool H264StreamEncoder::buildLocked(PixelSize target, std::int64_t rotation, PixelSize source)
{
    invalidateLocked();
    x264_param_t param;
    if (x264_param_default_preset(&param, "ultrafast", "zerolatency") < 0)
        return false;
    param.i_width = static_cast<int>(target.width);
    param.i_height = static_cast<int>(target.height);
    param.i_csp = X264_CSP_I420;
    param.i_bframe = 0;
    // One thread: x264's slice threads cost more CPU than they save at these sizes, and every
    // slice boundary costs bytes.
    param.i_threads = 1;
    applyMainProfileTools(param);
    param.b_vfr_input = 0;
    param.b_annexb = 0;         // 4-byte lengths, turned into start codes by AnnexB
    param.b_repeat_headers = 0; // parameter sets are put in front of key frames here
    param.i_log_level = X264_LOG_NONE;
    applyRate(param, fps_, bitrate_);
    if (x264_param_apply_profile(&param, "main") < 0)
        return false;

    auto session = std::make_unique<X264Session>();
    session->encoder = x264_encoder_open(&param);
    if (!session->encoder)
        return false;
    if (x264_picture_alloc(&session->picture, X264_CSP_I420, param.i_width, param.i_height) < 0)
        return false;
    session->pictureAllocated = true;

    x264_nal_t* nals = nullptr;
    int nalCount = 0;
    if (x264_encoder_headers(session->encoder, &nals, &nalCount) < 0)
        return false;
    for (int i = 0; i < nalCount; ++i) {
        if (nals[i].i_payload <= 4)
            continue;
        std::string nal(reinterpret_cast<const char*>(nals[i].p_payload) + 4, nals[i].i_payload - 4);
        if (nals[i].i_type == NAL_SPS)
            session->sps = std::move(nal);
        else if (nals[i].i_type == NAL_PPS)
            session->pps = std::move(nal);
    }
    session_ = std::move(session);
    configuredSize_ = target;
    configuredRotation_ = rotation;
    configuredSource_ = source;
    frameIndex_ = 0;
    ++buildCount_;
    return true;
}

std::optional<EncodedFrame> H264StreamEncoder::encode(FramebufferSurface& surface, std::int64_t maxDim, bool forceKeyframe,
    std::int64_t rotationAngle)
{
    std::optional<EncodedFrame> result;
    surface.readPixels([&](const FramebufferPixels& pixels) { result = encodePixels(pixels, maxDim, forceKeyframe, rotationAngle); });
    return result;
}

std::optional<EncodedFrame> H264StreamEncoder::encodePixels(const FramebufferPixels& pixels, std::int64_t maxDim, bool forceKeyframe,
    std::int64_t rotationAngle)
{
    if (!pixels.data || pixels.width < 1 || pixels.height < 1 || pixels.bytesPerRow < pixels.width * 4
        || static_cast<std::size_t>(pixels.bytesPerRow) * static_cast<std::size_t>(pixels.height) > pixels.allocationSize)
        return std::nullopt;
    const PixelSize source{pixels.width, pixels.height};
    const std::int64_t rotation = DeviceOrientation::normalizedAngle(rotationAngle);
    // Only quarter turns exist on a device; any other angle encodes unrotated.
    const std::int64_t turn = rotation % 90 == 0 ? rotation : 0;
    const PixelSize target = EncoderGeometry::targetSize(source, maxDim, turn);

    std::lock_guard guard(lock_);
    if (!session_ || target != configuredSize_ || turn != configuredRotation_ || source != configuredSource_) {
        if (!buildLocked(target, turn, source)) {
            invalidateLocked();
            return std::nullopt;
        }
    }

    // Scale in the native orientation first, so that the rotation moves the fewer pixels.
    const PixelSize scaledNative = DeviceOrientation::uprightSize(target, turn);
    const std::uint8_t* argb = pixels.data;
    int stride = pixels.bytesPerRow;
    if (scaledNative != source) {
        scaled_.resize(static_cast<std::size_t>(scaledNative.width * scaledNative.height * 4));
        if (libyuv::ARGBScale(argb, stride, pixels.width, pixels.height, scaled_.data(), static_cast<int>(scaledNative.width * 4),
                static_cast<int>(scaledNative.width), static_cast<int>(scaledNative.height), libyuv::kFilterBilinear)
            != 0)
            return std::nullopt;
        argb = scaled_.data();
        stride = static_cast<int>(scaledNative.width * 4);
    }
    if (turn != 0) {
        rotated_.resize(static_cast<std::size_t>(target.width * target.height * 4));
        if (libyuv::ARGBRotate(argb, stride, rotated_.data(), static_cast<int>(target.width * 4), static_cast<int>(scaledNative.width),
                static_cast<int>(scaledNative.height), libyuvRotation(turn))
            != 0)
            return std::nullopt;
        argb = rotated_.data();
        stride = static_cast<int>(target.width * 4);
    }
    x264_picture_t& picture = session_->picture;
    if (libyuv::ARGBToI420(argb, stride, picture.img.plane[0], picture.img.i_stride[0], picture.img.plane[1], picture.img.i_stride[1],
            picture.img.plane[2], picture.img.i_stride[2], static_cast<int>(target.width), static_cast<int>(target.height))
        != 0)
        return std::nullopt;

    picture.i_pts = frameIndex_++;
    picture.i_type = forceKeyframe ? X264_TYPE_IDR : X264_TYPE_AUTO;
    x264_picture_t output;
    x264_nal_t* nals = nullptr;
    int nalCount = 0;
    const int bytes = x264_encoder_encode(session_->encoder, &nals, &nalCount, &picture, &output);
    if (bytes <= 0 || nalCount <= 0)
        return std::nullopt;

    EncodedFrame frame;
    frame.size = target;
    frame.isKeyframe = output.b_keyframe != 0;
    if (frame.isKeyframe) {
        AnnexB::appendNal(frame.data, session_->sps);
        AnnexB::appendNal(frame.data, session_->pps);
    }
    // The payloads of one call lie back to back in memory.
    AnnexB::appendLengthPrefixed(frame.data,
        std::string_view(reinterpret_cast<const char*>(nals[0].p_payload), static_cast<std::size_t>(bytes)));
    if (frame.data.empty())
        return std::nullopt;
    return frame;
}

} // namespace orvane::simhelper
