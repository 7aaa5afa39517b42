#pragma once
// The page sim-view serves. It reads the helper's stream frames, exactly as the helper framed
// them, from /stream and draws each on a canvas: H.264 through the browser's WebCodecs decoder
// when the browser has one that takes the stream, JPEG otherwise, and JPEG for good once the
// decoder fails. A click on the picture is posted to /touch as fractions of the picture.
//
// The page keeps what it is doing on <body>: data-codec ("h264" or "jpeg"), data-frames (the
// number of frames drawn) and data-fallback (why it left H.264), for people and tests alike.

#include <string_view>

namespace orvane::simhelper::ViewerPage {

std::string_view html();

} // namespace orvane::simhelper::ViewerPage
