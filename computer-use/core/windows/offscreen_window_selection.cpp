#include "core/windows/offscreen_window_selection.hpp"

#include "core/support/text_trimming.hpp"

#include <algorithm>
#include <cmath>
#include <set>

namespace orvane {

bool WindowCandidate::hasNonEmptyTitle() const
{
    return title && !TextTrimming::trimmedWhitespaceAndNewlines(*title).empty();
}

std::int64_t WindowCandidate::score() const
{
    const double area = bounds.size.width * bounds.size.height;
    std::int64_t total = std::isfinite(area) ? static_cast<std::int64_t>(area) : 0;
    if (layer == 0)
        total += normalLayerBonus;
    if (hasNonEmptyTitle())
        total += titleBonus;
    if (isOnScreen)
        total += onScreenBonus;
    if (alpha >= opaqueAlpha)
        total += opaqueBonus;
    return total;
}

} // namespace orvane

namespace orvane::OffscreenWindowSelection {

std::vector<WindowCandidate> sortedByScore(std::vector<WindowCandidate> candidates)
{
    std::stable_sort(candidates.begin(), candidates.end(),
        [](const WindowCandidate& left, const WindowCandidate& right) { return left.score() > right.score(); });
    return candidates;
}

std::vector<WindowCandidate> selectCandidates(const std::vector<WindowCandidate>& onScreen,
    const std::function<std::vector<WindowCandidate>()>& allWindows, bool accessibilityTrusted,
    const std::function<std::vector<AccessibilityWindow>()>& accessibilityWindows)
{
    const auto isNormal = [](const WindowCandidate& candidate) { return candidate.layer == 0; };
    if (std::any_of(onScreen.begin(), onScreen.end(), isNormal))
        return sortedByScore(onScreen);

    std::vector<WindowCandidate> offScreen;
    for (auto& candidate : allWindows()) {
        if (isNormal(candidate))
            offScreen.push_back(std::move(candidate));
    }
    if (offScreen.empty())
        return sortedByScore(onScreen);

    std::vector<AccessibilityWindow> minimized;
    std::vector<AccessibilityWindow> visible;
    if (accessibilityTrusted) {
        for (auto& window : accessibilityWindows())
            (window.isMinimized ? minimized : visible).push_back(window);
    }
    const auto matchesAny = [](const WindowCandidate& candidate, const std::vector<AccessibilityWindow>& windows) {
        return std::any_of(windows.begin(), windows.end(),
            [&](const AccessibilityWindow& window) { return matchesAccessibilityWindow(candidate, window); });
    };

    std::vector<WindowCandidate> kept;
    for (auto& candidate : offScreen) {
        if (matchesAny(candidate, minimized))
            continue;
        const bool vouchedFor = matchesAny(candidate, visible) || candidate.isOnAnySpace == true
            || (!candidate.isOnAnySpace && !accessibilityTrusted && candidate.hasNonEmptyTitle());
        if (vouchedFor)
            kept.push_back(std::move(candidate));
    }
    if (kept.empty())
        return sortedByScore(onScreen);

    kept.insert(kept.end(), onScreen.begin(), onScreen.end());
    std::set<std::uint32_t> seen;
    std::erase_if(kept, [&seen](const WindowCandidate& candidate) { return !seen.insert(candidate.windowId).second; });
    return sortedByScore(std::move(kept));
}

bool isStageManagerThumbnail(const Rect& bounds, std::int64_t layer, const std::vector<Rect>& gestureBlockingOverlays)
{
    if (layer != 0 || bounds.size.width > stageManagerThumbnailMaxPoints || bounds.size.height > stageManagerThumbnailMaxPoints)
        return false;
    return std::any_of(gestureBlockingOverlays.begin(), gestureBlockingOverlays.end(),
        [&](const Rect& overlay) { return framesMatch(overlay, bounds, stageManagerOverlayTolerancePoints); });
}

bool framesMatch(const Rect& first, const Rect& second, double tolerance)
{
    return std::abs(first.minX() - second.minX()) <= tolerance && std::abs(first.minY() - second.minY()) <= tolerance
        && std::abs(first.size.width - second.size.width) <= tolerance && std::abs(first.size.height - second.size.height) <= tolerance;
}

std::optional<WindowCandidate> uniqueWindowCandidate(const std::vector<WindowCandidate>& candidates, const Rect& frame)
{
    std::optional<WindowCandidate> found;
    for (const auto& candidate : candidates) {
        if (!framesMatch(candidate.bounds, frame, accessibilityFrameTolerancePoints))
            continue;
        if (found)
            return std::nullopt;
        found = candidate;
    }
    return found;
}

bool matchesAccessibilityWindow(const WindowCandidate& candidate, const AccessibilityWindow& window)
{
    if (window.windowId == candidate.windowId)
        return true;
    if (!window.frame)
        return false;
    return framesMatch(*window.frame, candidate.bounds, accessibilityFrameTolerancePoints);
}

bool isMinimized(const WindowCandidate& candidate, const std::vector<AccessibilityWindow>& accessibilityWindows)
{
    for (const auto& window : accessibilityWindows) {
        if (matchesAccessibilityWindow(candidate, window))
            return window.isMinimized;
    }
    return false;
}

Rect resolveCoordinateBounds(const Rect& captureBounds, const std::optional<Rect>& accessibilityFrame, bool isStaged)
{
    if (isStaged && accessibilityFrame && accessibilityFrame->size.width > 0 && accessibilityFrame->size.height > 0)
        return *accessibilityFrame;
    return captureBounds;
}

} // namespace orvane::OffscreenWindowSelection
