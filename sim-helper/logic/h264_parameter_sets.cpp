#include "logic/h264_parameter_sets.hpp"

#include <algorithm>

#include "logic/exp_golomb_reader.hpp"

namespace orvane::simhelper {

namespace {

// The profiles whose sequence parameter sets carry chroma format, bit depths and scaling lists.
bool hasChromaFields(int profileIdc)
{
    static constexpr int profiles[] = {100, 110, 122, 244, 44, 83, 86, 118, 128, 138, 139, 134, 135};
    return std::find(std::begin(profiles), std::end(profiles), profileIdc) != std::end(profiles);
}

void skipScalingList(ExpGolombReader& reader, int size)
{
    int last = 8;
    int next = 8;
    for (int j = 0; j < size && !reader.failed(); ++j) {
        if (next != 0)
            next = (last + reader.signedCode() + 256) % 256;
        last = next == 0 ? last : next;
    }
}

} // namespace

int H264ParameterSets::nalUnitType(std::string_view nal)
{
    return nal.empty() ? -1 : static_cast<unsigned char>(nal[0]) & 0x1f;
}

std::optional<H264ParameterSets::SequenceParameterSet> H264ParameterSets::parseSequenceParameterSet(std::string_view nal)
{
    if (nalUnitType(nal) != sequenceParameterSetType)
        return std::nullopt;
    ExpGolombReader reader(nal.substr(1));
    SequenceParameterSet sps;
    sps.profileIdc = static_cast<int>(reader.bits(8));
    sps.constraintFlags = static_cast<std::uint8_t>(reader.bits(8));
    sps.levelIdc = static_cast<int>(reader.bits(8));
    sps.id = static_cast<int>(reader.unsignedCode());
    if (hasChromaFields(sps.profileIdc)) {
        sps.chromaFormatIdc = static_cast<int>(reader.unsignedCode());
        if (sps.chromaFormatIdc == 3)
            sps.separateColourPlanes = reader.flag();
        reader.unsignedCode(); // bit_depth_luma_minus8
        reader.unsignedCode(); // bit_depth_chroma_minus8
        reader.flag();         // qpprime_y_zero_transform_bypass_flag
        if (reader.flag()) {   // seq_scaling_matrix_present_flag
            for (int i = 0; i < (sps.chromaFormatIdc != 3 ? 8 : 12); ++i)
                if (reader.flag())
                    skipScalingList(reader, i < 6 ? 16 : 64);
        }
    }
    sps.log2MaxFrameNum = static_cast<int>(reader.unsignedCode()) + 4;
    sps.picOrderCountType = static_cast<int>(reader.unsignedCode());
    if (sps.picOrderCountType == 0) {
        sps.log2MaxPicOrderCountLsb = static_cast<int>(reader.unsignedCode()) + 4;
    } else if (sps.picOrderCountType == 1) {
        reader.flag();       // delta_pic_order_always_zero_flag
        reader.signedCode(); // offset_for_non_ref_pic
        reader.signedCode(); // offset_for_top_to_bottom_field
        const std::uint32_t cycle = reader.unsignedCode();
        if (cycle > 255)
            return std::nullopt;
        for (std::uint32_t i = 0; i < cycle; ++i)
            reader.signedCode();
    }
    if (sps.log2MaxFrameNum > 16 || sps.log2MaxPicOrderCountLsb > 16)
        return std::nullopt;
    sps.maxNumRefFrames = static_cast<int>(reader.unsignedCode());
    reader.flag(); // gaps_in_frame_num_value_allowed_flag
    const std::uint32_t widthInMbs = reader.unsignedCode() + 1;
    const std::uint32_t heightInMapUnits = reader.unsignedCode() + 1;
    sps.frameMbsOnly = reader.flag();
    if (!sps.frameMbsOnly)
        reader.flag();                    // mb_adaptive_frame_field_flag
    reader.flag();                        // direct_8x8_inference_flag
    std::uint32_t crop[4] = {0, 0, 0, 0}; // left, right, top, bottom
    if (reader.flag())
        for (auto& side : crop)
            side = reader.unsignedCode();
    if (reader.failed() || widthInMbs > 1024 || heightInMapUnits > 1024)
        return std::nullopt;

    // Cropping counts in chroma samples: two luma columns (and rows, for 4:2:0) each.
    const int arrayType = sps.separateColourPlanes ? 0 : sps.chromaFormatIdc;
    const int cropUnitX = arrayType == 1 || arrayType == 2 ? 2 : 1;
    const int cropUnitY = (arrayType == 1 ? 2 : 1) * (sps.frameMbsOnly ? 1 : 2);
    const int frameHeightInMbs = static_cast<int>(heightInMapUnits) * (sps.frameMbsOnly ? 1 : 2);
    sps.width = static_cast<int>(widthInMbs) * 16 - cropUnitX * static_cast<int>(crop[0] + crop[1]);
    sps.height = frameHeightInMbs * 16 - cropUnitY * static_cast<int>(crop[2] + crop[3]);
    if (sps.width <= 0 || sps.height <= 0)
        return std::nullopt;
    return sps;
}

std::optional<H264ParameterSets::PictureParameterSet> H264ParameterSets::parsePictureParameterSet(std::string_view nal)
{
    if (nalUnitType(nal) != pictureParameterSetType)
        return std::nullopt;
    ExpGolombReader reader(nal.substr(1));
    PictureParameterSet pps;
    pps.id = static_cast<int>(reader.unsignedCode());
    pps.sequenceParameterSetId = static_cast<int>(reader.unsignedCode());
    pps.entropyCodingModeFlag = reader.flag();
    if (reader.failed())
        return std::nullopt;
    return pps;
}

std::optional<H264ParameterSets::SliceHeaderStart> H264ParameterSets::parseSliceHeaderStart(std::string_view nal,
    const SequenceParameterSet& sps)
{
    const int type = nalUnitType(nal);
    if (type != idrSliceType && type != nonIdrSliceType)
        return std::nullopt;
    ExpGolombReader reader(nal.substr(1));
    SliceHeaderStart slice;
    slice.nalUnitType = type;
    slice.firstMbInSlice = static_cast<int>(reader.unsignedCode());
    const std::uint32_t sliceType = reader.unsignedCode();
    // 5…9 name the same types as 0…4, promising every slice of the picture has it.
    if (sliceType > 9)
        return std::nullopt;
    slice.sliceType = static_cast<SliceType>(sliceType % 5);
    slice.pictureParameterSetId = static_cast<int>(reader.unsignedCode());
    if (sps.separateColourPlanes)
        reader.bits(2); // colour_plane_id
    slice.frameNum = static_cast<int>(reader.bits(sps.log2MaxFrameNum));
    if (reader.failed())
        return std::nullopt;
    return slice;
}

} // namespace orvane::simhelper
