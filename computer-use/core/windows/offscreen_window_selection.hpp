#pragma once
// OffscreenWindowSelection decides which window-server windows of a process are candidates:
// on-screen windows when there is a normal one, otherwise off-screen windows that some
// evidence (an accessibility window, desktop membership, a title) vouches for, never a
// window accessibility reports as minimised. Also the Stage Manager thumbnail test and the
// frame matching between the two views. Pure functions; the callbacks are called only when
// their answer is needed.

#include "core/windows/window_candidate.hpp"

#include <functional>
#include <optional>
#include <vector>

namespace orvane::OffscreenWindowSelection {

// Accessibility frames and window-server bounds are compared within this many points.
inline constexpr double accessibilityFrameTolerancePoints = 2;
inline constexpr double stageManagerThumbnailMaxPoints = 300;
inline constexpr double stageManagerOverlayTolerancePoints = 8;

std::vector<WindowCandidate> selectCandidates(const std::vector<WindowCandidate>& onScreen,
    const std::function<std::vector<WindowCandidate>()>& allWindows, bool accessibilityTrusted,
    const std::function<std::vector<AccessibilityWindow>()>& accessibilityWindows);

// Stable, highest score first.
std::vector<WindowCandidate> sortedByScore(std::vector<WindowCandidate> candidates);

bool isStageManagerThumbnail(const Rect& bounds, std::int64_t layer, const std::vector<Rect>& gestureBlockingOverlays);
bool framesMatch(const Rect& first, const Rect& second, double tolerance);
// The one candidate whose bounds match the frame within the accessibility frame tolerance;
// none for zero or several matches.
std::optional<WindowCandidate> uniqueWindowCandidate(const std::vector<WindowCandidate>& candidates, const Rect& frame);
bool matchesAccessibilityWindow(const WindowCandidate& candidate, const AccessibilityWindow& window);
bool isMinimized(const WindowCandidate& candidate, const std::vector<AccessibilityWindow>& accessibilityWindows);
// A staged thumbnail's server bounds are those of the thumbnail, so its accessibility frame
// (when it has a positive size) gives the real window's coordinates.
Rect resolveCoordinateBounds(const Rect& captureBounds, const std::optional<Rect>& accessibilityFrame, bool isStaged);

} // namespace orvane::OffscreenWindowSelection
