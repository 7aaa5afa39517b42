#pragma once
// SnapshotBuilder makes one Snapshot of an application's window. buildSnapshot runs the
// collaborators in a fixed order: accessibility trust, the working window (recovering it when
// allowed), screen-recording trust, the capture window and its image, the matched
// accessibility window, the rendered tree, recognised text, and the bounded PNG. A missing
// screenshot or failed recognition is reported in the snapshot, never thrown; everything else
// that ends a build is a ProviderError.
//
// Runs on the request thread under the provider lock; the permission settles, window recovery,
// capture and recognition block it only within their own bounds.

#include "app_descriptor.hpp"
#include "desktop_services.hpp"
#include "snapshot.hpp"
#include "vision_perception.hpp"

#include <cstdint>
#include <optional>
#include <string>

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
};

// `perception` may be null on a build without text recognition; then a requested recognition
// reports status "failed" with reason "text_recognition_unavailable".
Snapshot buildSnapshot(
    const DesktopServices& services, VisionPerception::Runner* perception, const AppDescriptor& app, const SnapshotRequest& request);

// A new random (version 4) UUID in canonical upper-case text form.
std::string newSnapshotId();

} // namespace orvane::SnapshotBuilder
