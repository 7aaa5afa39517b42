#pragma once
// The libyuv rotation that turns a picture by a device angle (degrees clockwise: 0, 90, 180,
// 270; anything else is no rotation).

#include <cstdint>

#include <libyuv/rotate.h>

namespace orvane::simhelper {

inline libyuv::RotationMode libyuvRotation(std::int64_t angle)
{
    switch (angle) {
    case 90:
        return libyuv::kRotate90;
    case 180:
        return libyuv::kRotate180;
    case 270:
        return libyuv::kRotate270;
    default:
        return libyuv::kRotate0;
    }
}

} // namespace orvane::simhelper
