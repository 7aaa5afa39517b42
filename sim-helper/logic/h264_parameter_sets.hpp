#pragma once
// The fields of an H.264 stream's parameter sets and slice headers that say how it was encoded:
// its profile and constraint flags, the picture size, the entropy coder, and each slice's type
// and frame number (with picture-order type 2, pictures are shown in decoding order: no frame
// waits for a later one). Pure parsers over one NAL unit (its header byte first, escaped as it
// travels); nothing when the unit is of another type or ends too early.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace orvane::simhelper::H264ParameterSets {

inline constexpr int sequenceParameterSetType = 7;
inline constexpr int pictureParameterSetType = 8;
inline constexpr int idrSliceType = 5;
inline constexpr int nonIdrSliceType = 1;

inline constexpr int baselineProfile = 66;
inline constexpr int mainProfile = 77;
inline constexpr int highProfile = 100;

enum class SliceType { p = 0, b = 1, i = 2, sp = 3, si = 4 };

struct SequenceParameterSet {
    int profileIdc = 0;
    std::uint8_t constraintFlags = 0; // constraint_set0_flag is the most significant bit
    int levelIdc = 0;
    int id = 0;
    int chromaFormatIdc = 1;
    bool separateColourPlanes = false;
    int log2MaxFrameNum = 0;
    int picOrderCountType = 0;
    int log2MaxPicOrderCountLsb = 0; // picture-order type 0 only
    int maxNumRefFrames = 0;
    bool frameMbsOnly = true;
    int width = 0; // after cropping
    int height = 0;

    bool constraintSet(int index) const { return (constraintFlags >> (7 - index)) & 1; }
};

struct PictureParameterSet {
    int id = 0;
    int sequenceParameterSetId = 0;
    bool entropyCodingModeFlag = false; // CABAC when set, CAVLC otherwise
};

struct SliceHeaderStart {
    int nalUnitType = 0;
    int firstMbInSlice = 0;
    SliceType sliceType = SliceType::p;
    int pictureParameterSetId = 0;
    int frameNum = 0;
};

// The type of a NAL unit from its header byte; -1 for an empty unit.
int nalUnitType(std::string_view nal);
std::optional<SequenceParameterSet> parseSequenceParameterSet(std::string_view nal);
std::optional<PictureParameterSet> parsePictureParameterSet(std::string_view nal);
// The first fields of a slice (NAL types 1 and 5) under its sequence parameter set.
std::optional<SliceHeaderStart> parseSliceHeaderStart(std::string_view nal, const SequenceParameterSet& sps);

} // namespace orvane::simhelper::H264ParameterSets
