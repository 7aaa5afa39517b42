#pragma once
// Turning windows and the main display into images: a window's capture at its display's
// scale, bounded by BlockingAsync; the main display with blocked applications' windows painted
// out; the JPEG (quality 0.85) and unbounded PNG of a window for the capture methods; and the
// checks on a requested window id. Runs on the request thread; captures themselves run on a
// thread of their own for at most BlockingAsync::captureTimeoutSeconds.

#include "core/apps/app_inventory.hpp"
#include "platform/captured_image.hpp"
#include "core/protocol/desktop_services.hpp"
#include "core/protocol/json_value.hpp"
#include "core/windows/window_capture.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace orvane::WindowImageCapture {

inline constexpr double jpegQuality = 0.85;
inline constexpr int screenCaptureSettleTimeoutMs = 2000;
inline constexpr int screenCaptureSettleIntervalMs = 100;

// The pixel size of a capture of `bounds`: the display's scale times the size, rounded up,
// each side at least 1.
struct PixelSize {
    int width = 1;
    int height = 1;
    bool operator==(const PixelSize&) const = default;
};
PixelSize capturePixelSize(const Rect& bounds, double scale);

// One window, unbounded in time (callers bound it).
std::optional<CapturedImage> captureWindowImage(const DesktopServices& services, std::uint32_t windowId, const Rect& bounds,
    std::stop_token stop);
// The capturer WindowCapture::make uses: the window under the 3 s bound; a timeout or a
// failure gives no image.
WindowCapture::ImageCapturer boundedWindowCapturer(const DesktopServices& services);
// The main display under the 3 s bound with every window of a blocked application excluded;
// absent on failure or timeout.
std::optional<CapturedImage> captureMainDisplay(const DesktopServices& services, AppInventory& apps);
// The windows the main-display capture paints out.
std::vector<std::uint32_t> blockedWindowNumbers(const DesktopServices& services, AppInventory& apps);

std::optional<Rect> windowBounds(const DesktopServices& services, std::uint32_t windowId);
// A window captured under the 3 s bound and encoded by `encode`, which gets the window's bounds
// in points beside its pixels; absent when the capture or the encoding fails.
using EncodeCapture = std::function<std::optional<std::vector<std::uint8_t>>(const PixelImage& image, const Rect& bounds)>;
std::optional<std::vector<std::uint8_t>> captureEncoded(const DesktopServices& services, std::uint32_t windowId, const EncodeCapture& encode);
std::optional<std::vector<std::uint8_t>> captureJpegData(const DesktopServices& services, std::uint32_t windowId);
std::optional<std::vector<std::uint8_t>> capturePngData(const DesktopServices& services, std::uint32_t windowId);

// Screen Recording trust, the "windowId" parameter, the window's existence and its owner's
// safety. Throws ProviderError.
std::uint32_t validatedWindowIdForCapture(const DesktopServices& services, AppInventory& apps, const JSONParams& params);

// Whether the Screen Recording permission settles to granted (2 s, 100 ms steps).
bool screenCaptureTrustSettles(const DesktopServices& services);

} // namespace orvane::WindowImageCapture
