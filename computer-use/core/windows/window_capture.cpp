#include "core/windows/window_capture.hpp"

#include "core/accessibility/accessibility_attributes.hpp"
#include "core/windows/accessibility_window_lookup.hpp"
#include "core/windows/offscreen_window_selection.hpp"

#include <algorithm>

namespace orvane {

namespace {

constexpr const char* stageManagerOwnerName = "WindowManager";
constexpr const char* gestureBlockingOverlayTitle = "Gesture Blocking Overlay";

std::vector<Rect> gestureBlockingOverlays(const std::vector<WindowServerEntry>& entries)
{
    std::vector<Rect> overlays;
    for (const auto& entry : entries) {
        if (entry.ownerName == stageManagerOwnerName && entry.layer == 0 && entry.title == gestureBlockingOverlayTitle && entry.bounds)
            overlays.push_back(*entry.bounds);
    }
    return overlays;
}

} // namespace

WindowCapture WindowCapture::make(const WindowCandidate& candidate, const ImageCapturer& captureImage)
{
    WindowCapture capture{candidate.windowId, candidate.layer, candidate.bounds, candidate.title, candidate.isStaged, std::nullopt};
    if (captureImage)
        capture.image = captureImage(candidate);
    return capture;
}

std::vector<WindowCandidate> WindowCapture::windowCandidates(WindowServer& windowServer, WindowListOption option, std::int32_t pid,
    bool defaultOnScreen)
{
    const auto entries = windowServer.windowList(option);
    if (!entries)
        return {};
    const auto overlays = gestureBlockingOverlays(*entries);
    std::vector<WindowCandidate> candidates;
    for (const auto& entry : *entries) {
        if (entry.ownerPid != pid || !entry.number || !entry.layer || !entry.bounds)
            continue;
        if (entry.bounds->size.width < minimumSidePoints || entry.bounds->size.height < minimumSidePoints)
            continue;
        if (entry.alpha && *entry.alpha <= invisibleAlpha)
            continue;
        if (entry.sharingState == 0)
            continue;
        WindowCandidate candidate;
        candidate.windowId = *entry.number;
        candidate.layer = *entry.layer;
        candidate.bounds = *entry.bounds;
        candidate.title = entry.title;
        candidate.alpha = entry.alpha.value_or(1);
        candidate.sharingState = entry.sharingState;
        const bool onScreen = entry.isOnScreen.value_or(defaultOnScreen);
        candidate.isOnScreen = onScreen;
        if (onScreen)
            candidate.isOnAnySpace = true;
        else if (candidate.layer == 0)
            candidate.isOnAnySpace = windowServer.isWindowOnAnyDesktop(candidate.windowId);
        candidate.isStaged = OffscreenWindowSelection::isStageManagerThumbnail(candidate.bounds, candidate.layer, overlays);
        candidates.push_back(std::move(candidate));
    }
    return candidates;
}

std::vector<WindowCandidate> WindowCapture::candidates(WindowServer& windowServer, AccessibilityService& accessibility, std::int32_t pid)
{
    return OffscreenWindowSelection::selectCandidates(
        windowCandidates(windowServer, WindowListOption::onScreenOnly, pid, true),
        [&] { return windowCandidates(windowServer, WindowListOption::allWindows, pid, false); }, accessibility.isProcessTrusted(),
        [&] { return accessibilityWindows(accessibility, pid); });
}

std::vector<AccessibilityWindow> WindowCapture::accessibilityWindows(AccessibilityService& accessibility, std::int32_t pid)
{
    using namespace AccessibilityAttributes;
    const auto appElement = accessibility.applicationElement(pid);
    (void)accessibility.setMessagingTimeout(appElement, accessibilityMessagingTimeoutSeconds);
    std::vector<AccessibilityWindow> windows;
    for (const auto& element : AccessibilityWindowLookup::candidateAXWindows(accessibility, appElement, {})) {
        if (stringAttribute(accessibility, element, "AXRole") != "AXWindow")
            continue;
        windows.push_back({AccessibilityWindowLookup::windowNumber(accessibility, element), absoluteFrame(accessibility, element),
            boolAttribute(accessibility, element, "AXMinimized").value_or(false)});
    }
    return windows;
}

std::optional<WindowCapture> WindowCapture::resolve(const std::vector<WindowCandidate>& candidates,
    const std::optional<std::string>& titleHint, std::optional<std::uint32_t> windowId, std::optional<std::int64_t> windowIndex,
    const ImageCapturer& captureImage)
{
    std::optional<WindowCandidate> chosen;
    if (windowId) {
        auto found = std::find_if(candidates.begin(), candidates.end(),
            [&](const WindowCandidate& candidate) { return candidate.windowId == *windowId; });
        if (found != candidates.end())
            chosen = *found;
    } else if (windowIndex) {
        std::int64_t position = 0;
        for (const auto& candidate : candidates) {
            if (candidate.layer != 0)
                continue;
            if (position++ == *windowIndex) {
                chosen = candidate;
                break;
            }
        }
    } else if (!candidates.empty()) {
        auto ordered = candidates;
        std::stable_sort(ordered.begin(), ordered.end(), [&](const WindowCandidate& left, const WindowCandidate& right) {
            if (titleHint) {
                const bool leftMatches = left.title == titleHint;
                const bool rightMatches = right.title == titleHint;
                if (leftMatches != rightMatches)
                    return leftMatches;
            }
            return left.score() > right.score();
        });
        chosen = ordered.front();
    }
    if (!chosen)
        return std::nullopt;
    return make(*chosen, captureImage);
}

} // namespace orvane
