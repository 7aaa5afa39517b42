#pragma once
// SnapshotBuilder makes one Snapshot of an application's window. buildSnapshot runs the
// collaborators in a fixed order: accessibility trust, the working window (recovering it when
// allowed), screen-recording trust, the capture window and its image, the matched
// accessibility window, the rendered tree, recognised text, and the bounded PNG. An
// application without accessibility has no working window and is observed as its window alone
// (WindowOnlySnapshot). A missing screenshot or failed recognition is reported in the snapshot,
// never thrown; everything else that ends a build is a ProviderError.
//
// Runs on the request thread under the provider lock; the permission settles, window recovery,
// capture and recognition block it only within their own bounds.

#include "core/apps/app_descriptor.hpp"
#include "core/protocol/desktop_services.hpp"
#include "core/snapshot/snapshot.hpp"
#include "core/perception/vision_perception.hpp"
#include "core/windows/window_capture.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvane::SnapshotBuilder {

inline constexpr int accessibilityTrustTimeoutMs = 1500;
inline constexpr int screenCaptureTrustTimeoutMs = 2000;
inline constexpr int trustIntervalMs = 100;

// The arguments of recognizeText for a snapshot.
inline constexpr int perceptionMaxRegions = 200;
inline constexpr int perceptionMaxImageDimension = 1600;
inline constexpr double perceptionIoUThreshold = 0.6;
inline constexpr float perceptionMinimumConfidence = 0.25F;
inline constexpr double perceptionTimeoutSeconds = 5;

struct SnapshotRequest {
    bool includeScreenshot = true;
    bool includePerception = false;
    std::optional<std::uint32_t> windowId;
    std::optional<std::int64_t> windowIndex;
    // Allows window recovery (activate, raise, wait) when no usable window is found.
    bool restoreWindow = false;
    // The screenshot shows the indexes of the elements one can act on (ElementMarks).
    bool markElements = false;
};

// `perception` may be null on a build without text recognition; then a requested recognition
// reports status "failed" with reason "text_recognition_unavailable".
Snapshot buildSnapshot(const DesktopServices& services, VisionPerception::Runner* perception, const AppDescriptor& app,
    const SnapshotRequest& request);

// The request's capture window, with its image when a screenshot or recognition is wanted and
// screen recording settles to granted; no window when none fits.
struct CaptureChoice {
    std::optional<WindowCapture> capture;
    bool screenRecordingGranted = false;
};
CaptureChoice chooseCaptureWindow(const DesktopServices& services, const AppDescriptor& app, const SnapshotRequest& request,
    const std::string& titleHint);

// What the window rendered to: its lines and records, the focused line and index, the
// renderer's bounds flags, and the window's title and coordinate bounds.
struct RenderedWindow {
    std::vector<std::string> lines;
    ElementRecords records;
    std::optional<std::string> focusedSummary;
    std::optional<std::int64_t> focusedElementId;
    bool truncated = false;
    bool maxDepthReached = false;
    std::string title;
    Rect coordinateBounds;
    // Elements that never answered (AXSnapshotReader::unreadElementCount).
    std::size_t unreadElements = 0;
};

// The rest of a build once the window is rendered: recognised text, the screenshot and its
// status, the tree text and the snapshot's fields.
Snapshot completeSnapshot(const DesktopServices& services, VisionPerception::Runner* perception, const AppDescriptor& app,
    const SnapshotRequest& request, const WindowCapture& capture, bool screenRecordingGranted, RenderedWindow window);

// A new random (version 4) UUID in canonical upper-case text form.
std::string newSnapshotId();

} // namespace orvane::SnapshotBuilder
