// The JPEG and H.264 encoders on synthetic framebuffers.
#include <gtest/gtest.h>

#include <turbojpeg.h>

#include "codec/h264_stream_encoder.hpp"
#include "codec/jpeg_frame_encoder.hpp"
#include "logic/annex_b.hpp"
#include "logic/h264_parameter_sets.hpp"

namespace orvane::simhelper {
namespace {

// A native framebuffer, white, with a red block in its top-left corner.
struct Framebuffer {
    int width;
    int height;
    std::vector<std::uint8_t> bytes;

    Framebuffer(int w, int h) : width(w), height(h), bytes(static_cast<std::size_t>(w) * h * 4, 0xff)
    {
        for (int y = 0; y < h / 4; ++y)
            for (int x = 0; x < w / 4; ++x)
                paint(x, y, 0, 0, 255);
    }
    void paint(int x, int y, std::uint8_t b, std::uint8_t g, std::uint8_t r)
    {
        auto* p = &bytes[(static_cast<std::size_t>(y) * width + x) * 4];
        p[0] = b;
        p[1] = g;
        p[2] = r;
    }
    FramebufferPixels pixels() const { return {bytes.data(), width, height, width * 4, bytes.size()}; }
};

struct Decoded {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
    bool isRed(int x, int y) const
    {
        const auto* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
        return p[0] > 200 && p[1] < 60 && p[2] < 60;
    }
};

Decoded decodeJpeg(const std::string& jpeg)
{
    Decoded decoded;
    tjhandle handle = tjInitDecompress();
    int subsampling = 0;
    int colorspace = 0;
    auto* data = reinterpret_cast<const unsigned char*>(jpeg.data());
    if (tjDecompressHeader3(handle, data, jpeg.size(), &decoded.width, &decoded.height, &subsampling, &colorspace) == 0) {
        decoded.rgb.resize(static_cast<std::size_t>(decoded.width) * decoded.height * 3);
        tjDecompress2(handle, data, jpeg.size(), decoded.rgb.data(), decoded.width, 0, decoded.height, TJPF_RGB, 0);
    }
    tjDestroy(handle);
    return decoded;
}

TEST(JpegFrameEncoderTest, RotatesUprightAndScalesDownNeverUp)
{
    const Framebuffer framebuffer(200, 400);
    JpegFrameEncoder encoder;
    struct Case {
        std::int64_t rotation;
        std::int64_t maxDim;
        int width;
        int height;
        int redX; // where the native top-left block lands in the upright image
        int redY;
    };
    const Case cases[] = {
        {0, 1280, 200, 400, 10, 10},
        {0, 100, 50, 100, 3, 3},
        {90, 1280, 400, 200, 390, 10},
        {180, 1280, 200, 400, 190, 390},
        {270, 1280, 400, 200, 10, 190},
        {0, 0, 200, 400, 10, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rotation << "° max " << c.maxDim);
        auto result = encoder.encode(framebuffer.pixels(), c.rotation, 0.72, c.maxDim);
        auto* picture = std::get_if<JpegPicture>(&result);
        ASSERT_TRUE(picture);
        const auto decoded = decodeJpeg(picture->bytes);
        EXPECT_EQ(decoded.width, c.width);
        EXPECT_EQ(decoded.height, c.height);
        EXPECT_EQ(picture->encodedSize, (PixelSize{c.width, c.height}));
        EXPECT_TRUE(decoded.isRed(c.redX, c.redY));
        EXPECT_FALSE(decoded.isRed(c.width / 2, c.height / 2));
    }
}

TEST(JpegFrameEncoderTest, RefusesALayoutLargerThanItsMemory)
{
    Framebuffer framebuffer(10, 10);
    JpegFrameEncoder encoder;
    auto pixels = framebuffer.pixels();
    pixels.allocationSize = 10 * 4 * 9;
    EXPECT_EQ(std::get<JpegEncodeError>(encoder.encode(pixels, 0, 0.8, 100)), JpegEncodeError::badLayout);
    pixels = framebuffer.pixels();
    pixels.bytesPerRow = 8;
    EXPECT_EQ(std::get<JpegEncodeError>(encoder.encode(pixels, 0, 0.8, 100)), JpegEncodeError::badLayout);
    EXPECT_EQ(JpegFrameEncoder::turboQuality(0.72), 72);
    EXPECT_EQ(JpegFrameEncoder::turboQuality(0), 1);
    EXPECT_EQ(JpegFrameEncoder::turboQuality(7), 100);
}

// NAL unit types of an Annex-B access unit, in order.
std::vector<int> nalTypes(const std::string& accessUnit)
{
    std::vector<int> types;
    for (std::size_t at = accessUnit.find(std::string("\0\0\0\1", 4)); at != std::string::npos;
         at = accessUnit.find(std::string("\0\0\0\1", 4), at + 4)) {
        if (at + 4 < accessUnit.size())
            types.push_back(static_cast<unsigned char>(accessUnit[at + 4]) & 0x1f);
    }
    return types;
}

TEST(H264StreamEncoderTest, KeyFramesCarryTheParameterSetsAndDeltaFramesDoNot)
{
    Framebuffer framebuffer(390, 844);
    H264StreamEncoder encoder(60, 4000000);
    auto first = encoder.encodePixels(framebuffer.pixels(), 1280, true, 0);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isKeyframe);
    EXPECT_EQ(first->size, (PixelSize{390, 844}));
    ASSERT_EQ(first->data.compare(0, 4, std::string("\0\0\0\1", 4)), 0);
    auto types = nalTypes(first->data);
    ASSERT_GE(types.size(), 3u);
    EXPECT_EQ(types[0], 7);
    EXPECT_EQ(types[1], 8);
    EXPECT_EQ(types[2], 5);

    framebuffer.paint(100, 100, 0, 255, 0);
    auto second = encoder.encodePixels(framebuffer.pixels(), 1280, false, 0);
    ASSERT_TRUE(second);
    EXPECT_FALSE(second->isKeyframe);
    for (int type : nalTypes(second->data))
        EXPECT_EQ(type, 1);

    auto forced = encoder.encodePixels(framebuffer.pixels(), 1280, true, 0);
    ASSERT_TRUE(forced);
    EXPECT_TRUE(forced->isKeyframe);
    EXPECT_EQ(nalTypes(forced->data).front(), 7);
    EXPECT_EQ(encoder.buildCount(), 1);
}

TEST(H264StreamEncoderTest, GeometryChangesRebuildTheEncoder)
{
    Framebuffer framebuffer(1179, 2556);
    H264StreamEncoder encoder;
    auto upright = encoder.encodePixels(framebuffer.pixels(), 1280, false, 0);
    ASSERT_TRUE(upright);
    EXPECT_EQ(upright->size, (PixelSize{590, 1280}));
    EXPECT_TRUE(upright->isKeyframe) << "the first frame of an encoder is a key frame";
    auto turned = encoder.encodePixels(framebuffer.pixels(), 1280, false, -270);
    ASSERT_TRUE(turned);
    EXPECT_EQ(turned->size, (PixelSize{1280, 590}));
    EXPECT_TRUE(turned->isKeyframe);
    EXPECT_EQ(encoder.buildCount(), 2);
    auto same = encoder.encodePixels(framebuffer.pixels(), 1280, false, 90);
    ASSERT_TRUE(same);
    EXPECT_FALSE(same->isKeyframe);
    EXPECT_EQ(encoder.buildCount(), 2);
    encoder.invalidate();
    ASSERT_TRUE(encoder.encodePixels(framebuffer.pixels(), 1280, false, 90));
    EXPECT_EQ(encoder.buildCount(), 3);
}

TEST(H264StreamEncoderTest, ParametersAreClampedAndRetuneALiveEncoder)
{
    Framebuffer framebuffer(64, 64);
    H264StreamEncoder encoder;
    encoder.updateParams(500, 1);
    EXPECT_EQ(encoder.fps(), 120);
    EXPECT_EQ(encoder.bitrate(), 250000);
    ASSERT_TRUE(encoder.encodePixels(framebuffer.pixels(), 1280, false, 0));
    encoder.updateParams(30, 2000000);
    EXPECT_EQ(encoder.fps(), 30);
    ASSERT_TRUE(encoder.encodePixels(framebuffer.pixels(), 1280, false, 0));
    Framebuffer broken(8, 8);
    auto pixels = broken.pixels();
    pixels.allocationSize = 4;
    EXPECT_FALSE(encoder.encodePixels(pixels, 1280, false, 0));
}

// What a decoder learns from the stream's own headers: Main profile with CABAC at the encoded
// size, pictures shown in decoding order, and each call's access unit holding the very frame it
// was given (frame numbers count the calls; a lookahead or B-frames would hold frames back).
TEST(H264StreamEncoderTest, TheStreamIsMainProfileWithCabacAndNoFrameIsHeldBack)
{
    using namespace H264ParameterSets;
    Framebuffer framebuffer(390, 844);
    H264StreamEncoder encoder(60, 4000000);
    std::optional<SequenceParameterSet> sps;
    for (int index = 0; index < 12; ++index) {
        SCOPED_TRACE(testing::Message() << "frame " << index);
        for (int y = 0; y < 40; ++y)
            for (int x = 200; x < 260; ++x)
                framebuffer.paint(x, 100 + index * 20 + y, 0, 255, 0);
        const auto frame = encoder.encodePixels(framebuffer.pixels(), 1280, false, 0);
        ASSERT_TRUE(frame);
        const auto units = AnnexB::nalUnits(frame->data);
        if (index == 0) {
            ASSERT_GE(units.size(), 3u);
            sps = parseSequenceParameterSet(units[0]);
            ASSERT_TRUE(sps);
            EXPECT_EQ(sps->profileIdc, mainProfile);
            EXPECT_FALSE(sps->constraintSet(0)) << "a CABAC stream cannot conform to Baseline";
            EXPECT_FALSE(sps->constraintSet(2)) << "nor to Extended";
            EXPECT_EQ(sps->width, 390);
            EXPECT_EQ(sps->height, 844);
            EXPECT_EQ(sps->picOrderCountType, 2);
            const auto pps = parsePictureParameterSet(units[1]);
            ASSERT_TRUE(pps);
            EXPECT_TRUE(pps->entropyCodingModeFlag) << "CAVLC";
            EXPECT_EQ(pps->sequenceParameterSetId, sps->id);
        }
        int slices = 0;
        for (const auto unit : units) {
            const auto slice = parseSliceHeaderStart(unit, *sps);
            if (!slice)
                continue;
            ++slices;
            EXPECT_EQ(slice->nalUnitType, index == 0 ? idrSliceType : nonIdrSliceType);
            EXPECT_NE(slice->sliceType, SliceType::b);
            EXPECT_EQ(slice->frameNum, index);
        }
        EXPECT_GE(slices, 1);
    }
}

TEST(H264StreamEncoderTest, AKeyFrameComesEveryTwoSecondsOfFrames)
{
    Framebuffer framebuffer(64, 64);
    H264StreamEncoder encoder(5, 250000);
    std::vector<int> keyframes;
    for (int index = 0; index < 25; ++index) {
        framebuffer.paint(index, index, 0, 255, 0);
        const auto frame = encoder.encodePixels(framebuffer.pixels(), 1280, false, 0);
        ASSERT_TRUE(frame);
        if (frame->isKeyframe)
            keyframes.push_back(index);
    }
    EXPECT_EQ(keyframes, (std::vector<int>{0, 10, 20}));
}

} // namespace
} // namespace orvane::simhelper
