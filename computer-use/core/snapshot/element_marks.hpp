#pragma once
// A screenshot with the elements one can act on marked (set-of-marks): each gets a coloured
// outline on its frame and its index in a label at the frame's top-left corner, drawn in the
// image's own pixels, for models that read images better than trees. Frames that cover most of
// the window (windows, panes) are not marked: their outline would frame everything.

#include "core/snapshot/element_record.hpp"
#include "platform/geometry.hpp"
#include "platform/pixel_image.hpp"

namespace orvane::ElementMarks {

// Frames at least this share of the image's area are not marked.
inline constexpr double maximumAreaShare = 0.8;
// The digits are 3 × 5 cells of this many pixels.
inline constexpr int digitCellPixels = 2;

// Whether a record is marked: one can act on it (it has actions or a settable value) or it is
// recognised text, which a click can name by its bounds.
bool isMarked(const ElementRecord& record);

// A copy of `image` with the records marked; `pixelsPerPoint` maps window points to its pixels.
PixelImage marked(const PixelImage& image, const ElementRecords& records, Size pixelsPerPoint);

} // namespace orvane::ElementMarks
