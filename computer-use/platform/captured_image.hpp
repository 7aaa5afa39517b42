#pragma once
// CapturedImage: the pixels of one capture and the name of the capture path that produced
// them ("x11-composite", "x11-root", ...). The bitmap is shared and never changed after the
// capture, so copies are cheap and safe on any thread.

#include "platform/pixel_image.hpp"

#include <memory>
#include <string>

namespace orvane {

struct CapturedImage {
    std::shared_ptr<const PixelImage> image;
    std::string engine;
};

} // namespace orvane
