#include "window_only_delivery.hpp"

#include "window_capture.hpp"

#include <algorithm>

namespace orvane::WindowOnlyDelivery {

namespace {

using SyntheticMouseClickDelivery::Recipient;
using SyntheticMouseClickDelivery::RecipientObservation;

} // namespace

bool hasNoAccessibility(AccessibilityService& accessibility, std::int32_t pid)
{
    return accessibility.applicationRegistration(pid) == AccessibilityRegistration::notRegistered;
}

BackgroundNativeAttempt backgroundAttempt()
{
    return BackgroundNativeAttempt::requiresForeground(backgroundUnavailableReason, foregroundEscalationReason);
}

bool isTargetWindowFocused(WindowServer& windowServer, const Snapshot& snapshot)
{
    return windowServer.keyboardFocusWindow() == snapshot.windowId;
}

bool isRecoveredWindowReady(const DesktopServices& services, std::int32_t pid, std::optional<std::uint32_t> windowId)
{
    const auto focus = services.windowServer->keyboardFocusWindow();
    if (!focus || (windowId && focus != windowId))
        return false;
    const auto candidates = WindowCapture::candidates(*services.windowServer, *services.accessibility, pid);
    return std::any_of(candidates.begin(), candidates.end(), [&](const WindowCandidate& candidate) {
        return candidate.windowId == *focus && candidate.layer == 0 && candidate.isOnScreen && !candidate.isStaged;
    });
}

RecipientObservation focusedRecipient(WindowServer& windowServer)
{
    const auto focus = windowServer.keyboardFocusWindow();
    if (!focus)
        return RecipientObservation::dismissed();
    const auto entry = windowServer.windowEntry(*focus);
    if (!entry || !entry->ownerPid)
        return RecipientObservation::unavailable();
    return RecipientObservation::focused({*entry->ownerPid, *focus});
}

RecipientObservation hitTestRecipient(WindowServer& windowServer, Point at, std::int32_t selfPid)
{
    std::vector<SyntheticMouseClickDelivery::WindowLayerEntry> layers;
    const auto list = windowServer.windowList(WindowListOption::onScreenOnly);
    if (!list)
        return RecipientObservation::unavailable();
    for (const auto& entry : *list) {
        if (entry.ownerPid && entry.number && entry.bounds)
            layers.push_back({*entry.ownerPid, *entry.number, *entry.bounds, entry.alpha.value_or(1)});
    }
    return SyntheticMouseClickDelivery::topmostRecipientExcludingHelper(at, layers, selfPid);
}

RecipientObservation pointerRecipient(WindowServer& windowServer, const Recipient& target, Point at, std::int32_t selfPid)
{
    const auto focused = focusedRecipient(windowServer);
    if (!focused.isFocusedOn(target))
        return focused;
    const auto hit = hitTestRecipient(windowServer, at, selfPid);
    return hit.kind == RecipientObservation::Kind::focused ? hit : RecipientObservation::unavailable();
}

} // namespace orvane::WindowOnlyDelivery
