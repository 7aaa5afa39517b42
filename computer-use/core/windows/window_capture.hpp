#pragma once
// WindowCapture is the window chosen for a request: its identity and geometry and, when asked
// for, its captured image. Its static functions discover an application's windows on the
// window server (with the Stage Manager, desktop and accessibility rules of
// OffscreenWindowSelection), read its accessibility windows, and choose the window for a
// request. They run on the request thread; nothing here keeps state between calls.

#include "platform/captured_image.hpp"
#include "platform/accessibility_service.hpp"
#include "platform/window_server.hpp"
#include "core/windows/window_candidate.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

struct WindowCapture {
    // Windows smaller than this on either side are never candidates.
    static constexpr double minimumSidePoints = 48;
    // Windows at most this opaque are never candidates.
    static constexpr double invisibleAlpha = 0.01;
    // A hung application cannot stall candidate selection for longer than this.
    static constexpr double accessibilityMessagingTimeoutSeconds = 0.5;

    using ImageCapturer = std::function<std::optional<CapturedImage>(const WindowCandidate&)>;

    std::uint32_t windowId = 0;
    std::int64_t layer = 0;
    Rect bounds;
    std::optional<std::string> title;
    bool isStaged = false;
    std::optional<CapturedImage> image;

    // Copies the candidate's identity; captures the image only when a capturer is given.
    static WindowCapture make(const WindowCandidate& candidate, const ImageCapturer& captureImage);

    static std::vector<WindowCandidate> windowCandidates(WindowServer& windowServer, WindowListOption option, std::int32_t pid,
        bool defaultOnScreen);
    // On-screen candidates, or the off-screen ones OffscreenWindowSelection keeps; sorted.
    static std::vector<WindowCandidate> candidates(WindowServer& windowServer, AccessibilityService& accessibility, std::int32_t pid);
    static std::vector<AccessibilityWindow> accessibilityWindows(AccessibilityService& accessibility, std::int32_t pid);
    // By number, else the index-th layer-0 candidate, else the title hint's window or the best
    // score; none when nothing fits.
    static std::optional<WindowCapture> resolve(const std::vector<WindowCandidate>& candidates, const std::optional<std::string>& titleHint,
        std::optional<std::uint32_t> windowId, std::optional<std::int64_t> windowIndex, const ImageCapturer& captureImage);
};

} // namespace orvane
