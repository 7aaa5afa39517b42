// The exp-Golomb reader and the H.264 parameter-set and slice-header parsers, on units written
// field by field with a small bit writer.
#include <gtest/gtest.h>

#include <array>

#include "logic/annex_b.hpp"
#include "logic/exp_golomb_reader.hpp"
#include "logic/h264_parameter_sets.hpp"

namespace orvane::simhelper {
namespace {

using namespace H264ParameterSets;

// Writes fields the way an encoder does; `payload` adds the stop bit and the
// emulation-prevention bytes.
class BitWriter {
public:
    BitWriter& bits(std::uint32_t value, int count)
    {
        for (int i = count - 1; i >= 0; --i)
            bit((value >> i) & 1);
        return *this;
    }
    BitWriter& flag(bool value) { return bits(value ? 1 : 0, 1); }
    BitWriter& unsignedCode(std::uint32_t value)
    {
        const std::uint64_t coded = std::uint64_t{value} + 1;
        int length = 0;
        while ((coded >> length) > 1)
            ++length;
        bits(0, length);
        for (int i = length; i >= 0; --i)
            bit(static_cast<int>((coded >> i) & 1));
        return *this;
    }
    BitWriter& signedCode(std::int32_t value)
    {
        return unsignedCode(value > 0 ? static_cast<std::uint32_t>(2 * value - 1) : static_cast<std::uint32_t>(-2 * value));
    }
    // The NAL unit: header byte of `type`, the fields, the stop bit, escaped.
    std::string nal(int type)
    {
        bit(1);
        while (count_ % 8)
            bit(0);
        std::string out(1, static_cast<char>(0x60 | type));
        int zeros = 0;
        for (std::uint8_t byte : bytes_) {
            if (zeros >= 2 && byte <= 3) {
                out += '\3';
                zeros = 0;
            }
            out += static_cast<char>(byte);
            zeros = byte == 0 ? zeros + 1 : 0;
        }
        return out;
    }

private:
    void bit(int value)
    {
        if (count_ % 8 == 0)
            bytes_.push_back(0);
        if (value)
            bytes_.back() |= static_cast<std::uint8_t>(0x80 >> (count_ % 8));
        ++count_;
    }
    std::vector<std::uint8_t> bytes_;
    int count_ = 0;
};

std::string bytesOf(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values)
        out += static_cast<char>(v);
    return out;
}

TEST(ExpGolombReaderTest, ReadsCodesAndFixedFields)
{
    struct Case {
        std::string bytes;
        const char* reads; // u = ue(v), s = se(v), digits = that many fixed bits
        std::vector<std::int64_t> values;
        bool failed;
    };
    const Case cases[] = {
        // 1 | 010 | 011 | 00100 | 00111 | 0001000 -> 0 1 2 3 6 7
        {bytesOf({0b10100110, 0b01000011, 0b10001000}), "uuuuuu", {0, 1, 2, 3, 6, 7}, false},
        // se: 1 | 010 | 011 | 00100 | 00101 -> 0 1 -1 2 -2
        {bytesOf({0b10100110, 0b01000010, 0b10000000}), "sssss", {0, 1, -1, 2, -2}, false},
        {bytesOf({0xab, 0xcd}), "484", {0xa, 0xbc, 0xd}, false},
        // 31 leading zeros: the largest code, 2^32 - 2.
        {bytesOf({0, 0, 0, 1, 0xff, 0xff, 0xff, 0xfe}), "u", {4294967294}, false},
        // 32 leading zeros: no 32-bit value.
        {bytesOf({0, 0, 0, 0, 0x80, 0, 0, 0, 0}), "u", {0}, true},
        // Only zeros to the end.
        {bytesOf({0, 0x01}), "uu", {0, 0}, true},
        {bytesOf({0xff}),
            "44"
            "1",
            {0xf, 0xf, 0}, true},
        // The 03 after two zero bytes is not payload; a 03 elsewhere is.
        {bytesOf({0, 0, 3, 1, 3}),
            "88"
            "88",
            {0, 0, 1, 3}, false},
        {bytesOf({0, 0, 3, 0, 0, 3, 0xff}),
            "88"
            "88"
            "8",
            {0, 0, 0, 0, 0xff}, false},
        {bytesOf({0, 0, 3}), "888", {0, 0, 0}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reads);
        ExpGolombReader reader(c.bytes);
        std::vector<std::int64_t> values;
        for (const char* r = c.reads; *r; ++r) {
            if (*r == 'u')
                values.push_back(reader.unsignedCode());
            else if (*r == 's')
                values.push_back(reader.signedCode());
            else
                values.push_back(reader.bits(*r - '0'));
        }
        EXPECT_EQ(values, c.values);
        EXPECT_EQ(reader.failed(), c.failed);
    }
}

struct SpsFields {
    int profile;
    int constraintFlags;
    int pocType; // 0, 1 or 2
    int widthInMbs;
    int heightInMapUnits;
    bool frameMbsOnly;
    std::array<int, 4> crop;   // left, right, top, bottom; all zero: no cropping
    bool scalingLists = false; // high profile only
    int chromaFormat = 1;      // high profile only
};

std::string writeSps(const SpsFields& f)
{
    BitWriter w;
    w.bits(static_cast<std::uint32_t>(f.profile), 8).bits(static_cast<std::uint32_t>(f.constraintFlags), 8).bits(40, 8).unsignedCode(0);
    if (f.profile == highProfile) {
        w.unsignedCode(static_cast<std::uint32_t>(f.chromaFormat));
        if (f.chromaFormat == 3)
            w.flag(false); // separate_colour_plane_flag
        w.unsignedCode(0).unsignedCode(0).flag(false).flag(f.scalingLists);
        for (int i = 0; f.scalingLists && i < 8; ++i) {
            // The first 4×4 list ends early (its next scale is 0); the first 8×8 list is full.
            w.flag(i == 0 || i == 6);
            if (i == 0)
                w.signedCode(4).signedCode(-12);
            for (int j = 0; i == 6 && j < 64; ++j)
                w.signedCode(j % 2 ? 1 : -1);
        }
    }
    w.unsignedCode(2); // log2_max_frame_num_minus4
    w.unsignedCode(static_cast<std::uint32_t>(f.pocType));
    if (f.pocType == 0)
        w.unsignedCode(3);
    if (f.pocType == 1)
        w.flag(false).signedCode(-1).signedCode(2).unsignedCode(2).signedCode(5).signedCode(-7);
    w.unsignedCode(3).flag(false);
    w.unsignedCode(static_cast<std::uint32_t>(f.widthInMbs - 1)).unsignedCode(static_cast<std::uint32_t>(f.heightInMapUnits - 1));
    w.flag(f.frameMbsOnly);
    if (!f.frameMbsOnly)
        w.flag(true);
    w.flag(true);
    const bool cropped = f.crop != std::array<int, 4>{0, 0, 0, 0};
    w.flag(cropped);
    if (cropped)
        for (int side : f.crop)
            w.unsignedCode(static_cast<std::uint32_t>(side));
    w.flag(false); // no VUI
    return w.nal(sequenceParameterSetType);
}

TEST(H264ParameterSetsTest, SequenceParameterSetsGiveProfileOrderTypeAndCroppedSize)
{
    struct Case {
        const char* name;
        SpsFields fields;
        int width;
        int height;
    };
    const Case cases[] = {
        {"main 1280x800", {mainProfile, 0x40, 2, 80, 50, true, {0, 0, 0, 0}}, 1280, 800},
        {"constrained baseline, odd sizes cropped", {baselineProfile, 0xc0, 1, 25, 53, true, {0, 5, 0, 2}}, 390, 844},
        {"high with scaling lists, 1080p", {highProfile, 0, 0, 120, 68, true, {0, 0, 0, 4}, true}, 1920, 1080},
        {"high 4:4:4 crops in luma units", {highProfile, 0, 0, 4, 4, true, {1, 2, 3, 0}, false, 3}, 61, 61},
        {"fields: map units are field rows", {mainProfile, 0x40, 0, 45, 18, false, {0, 0, 0, 2}}, 720, 568},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto sps = parseSequenceParameterSet(writeSps(c.fields));
        ASSERT_TRUE(sps);
        EXPECT_EQ(sps->profileIdc, c.fields.profile);
        EXPECT_EQ(sps->constraintFlags, c.fields.constraintFlags);
        EXPECT_EQ(sps->constraintSet(0), (c.fields.constraintFlags & 0x80) != 0);
        EXPECT_EQ(sps->constraintSet(1), (c.fields.constraintFlags & 0x40) != 0);
        EXPECT_EQ(sps->levelIdc, 40);
        EXPECT_EQ(sps->chromaFormatIdc, c.fields.chromaFormat);
        EXPECT_EQ(sps->log2MaxFrameNum, 6);
        EXPECT_EQ(sps->picOrderCountType, c.fields.pocType);
        EXPECT_EQ(sps->log2MaxPicOrderCountLsb, c.fields.pocType == 0 ? 7 : 0);
        EXPECT_EQ(sps->maxNumRefFrames, 3);
        EXPECT_EQ(sps->frameMbsOnly, c.fields.frameMbsOnly);
        EXPECT_EQ(sps->width, c.width);
        EXPECT_EQ(sps->height, c.height);
    }
}

TEST(H264ParameterSetsTest, RefusesOtherUnitsAndTruncatedOnes)
{
    const std::string sps = writeSps({mainProfile, 0x40, 2, 80, 50, true, {0, 0, 0, 0}});
    EXPECT_FALSE(parseSequenceParameterSet(sps.substr(0, 6)));
    EXPECT_FALSE(parseSequenceParameterSet(""));
    EXPECT_FALSE(parsePictureParameterSet(sps));
    std::string asPps = sps;
    asPps[0] = static_cast<char>(0x68);
    EXPECT_FALSE(parseSequenceParameterSet(asPps));
    // A crop larger than the picture.
    EXPECT_FALSE(parseSequenceParameterSet(writeSps({mainProfile, 0, 2, 2, 2, true, {0, 0, 0, 20}})));
}

TEST(H264ParameterSetsTest, PictureParameterSetsAndSliceHeadersGiveCoderTypeAndFrameNumber)
{
    for (bool cabac : {false, true}) {
        const auto pps = parsePictureParameterSet(BitWriter().unsignedCode(3).unsignedCode(1).flag(cabac).flag(false).nal(8));
        ASSERT_TRUE(pps);
        EXPECT_EQ(pps->id, 3);
        EXPECT_EQ(pps->sequenceParameterSetId, 1);
        EXPECT_EQ(pps->entropyCodingModeFlag, cabac);
    }
    EXPECT_FALSE(parsePictureParameterSet(bytesOf({0x68})));

    SequenceParameterSet sps;
    sps.log2MaxFrameNum = 6;
    struct Case {
        int nalType;
        int firstMb;
        int sliceType;
        int frameNum;
        SliceType expected;
    };
    const Case cases[] = {{5, 0, 7, 0, SliceType::i}, {1, 0, 5, 37, SliceType::p}, {1, 300, 0, 63, SliceType::p},
        {1, 0, 6, 2, SliceType::b}, {1, 0, 1, 2, SliceType::b}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sliceType);
        const auto slice = parseSliceHeaderStart(BitWriter()
                                                     .unsignedCode(static_cast<std::uint32_t>(c.firstMb))
                                                     .unsignedCode(static_cast<std::uint32_t>(c.sliceType))
                                                     .unsignedCode(0)
                                                     .bits(static_cast<std::uint32_t>(c.frameNum), 6)
                                                     .nal(c.nalType),
            sps);
        ASSERT_TRUE(slice);
        EXPECT_EQ(slice->nalUnitType, c.nalType);
        EXPECT_EQ(slice->firstMbInSlice, c.firstMb);
        EXPECT_EQ(slice->sliceType, c.expected);
        EXPECT_EQ(slice->frameNum, c.frameNum);
    }
    EXPECT_FALSE(parseSliceHeaderStart(BitWriter().unsignedCode(0).unsignedCode(10).unsignedCode(0).bits(0, 6).nal(1), sps));
    EXPECT_FALSE(parseSliceHeaderStart(BitWriter().unsignedCode(0).nal(7), sps));
}

TEST(AnnexBTest, SplitsAtShortAndLongStartCodes)
{
    struct Case {
        std::string stream;
        std::vector<std::string> units;
    };
    const Case cases[] = {
        {bytesOf({0, 0, 0, 1, 0x67, 1, 2, 0, 0, 0, 1, 0x68, 3, 0, 0, 1, 0x65, 4}),
            {bytesOf({0x67, 1, 2}), bytesOf({0x68, 3}), bytesOf({0x65, 4})}},
        {bytesOf({9, 9, 0, 0, 1, 0x41}), {bytesOf({0x41})}},
        {bytesOf({0, 0, 0, 1, 0, 0, 0, 1, 0x41, 0, 0, 3, 1}), {bytesOf({0x41, 0, 0, 3, 1})}},
        {bytesOf({0x41, 0x42}), {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> units;
        for (auto unit : AnnexB::nalUnits(c.stream))
            units.emplace_back(unit);
        EXPECT_EQ(units, c.units);
    }
}

} // namespace
} // namespace orvane::simhelper
