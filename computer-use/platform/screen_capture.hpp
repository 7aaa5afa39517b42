#pragma once
// Screen capture: one window's own content (independent of what covers it), or the main
// display with some windows painted out. Captures may take a while and may hang; callers run
// them under BlockingAsync's bound and ask them to give up through the stop token. Calls never
// throw: a failed capture is absent. Safe from any thread.

#include "platform/captured_image.hpp"
#include "platform/geometry.hpp"

#include <cstdint>
#include <optional>
#include <stop_token>
#include <vector>

namespace orvane {

class ScreenCapture {
public:
    virtual ~ScreenCapture() = default;

    // The window at `bounds` (global points) scaled to pixelWidth × pixelHeight; a backend
    // that cannot scale returns its own pixels, whose size the caller reads from the image.
    virtual std::optional<CapturedImage> captureWindow(std::uint32_t windowId, const Rect& bounds, int pixelWidth, int pixelHeight,
        std::stop_token stop)
        = 0;
    // The main display; the windows listed are never visible in the image.
    virtual std::optional<CapturedImage> captureMainDisplay(const std::vector<std::uint32_t>& excludedWindows, std::stop_token stop) = 0;
};

} // namespace orvane
