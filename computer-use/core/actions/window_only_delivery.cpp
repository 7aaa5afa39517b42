#include "core/actions/window_only_delivery.hpp"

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

RecipientObservation focusedRecipient(WindowServer& windowServer)
{
    const auto focus = windowServer.keyboardFocus();
    if (!focus)
        return RecipientObservation::dismissed();
    const auto entry = windowServer.windowEntry(focus->number);
    if (!entry || !entry->ownerPid)
        return RecipientObservation::unavailable();
    return RecipientObservation::focused({*entry->ownerPid, focus->number});
}

std::optional<std::vector<SyntheticMouseClickDelivery::WindowLayerEntry>> onScreenLayers(WindowServer& windowServer)
{
    const auto list = windowServer.windowList(WindowListOption::onScreenOnly);
    if (!list)
        return std::nullopt;
    std::vector<SyntheticMouseClickDelivery::WindowLayerEntry> layers;
    for (const auto& entry : *list) {
        if (entry.ownerPid && entry.number && entry.bounds)
            layers.push_back({*entry.ownerPid, *entry.number, *entry.bounds, entry.alpha.value_or(1)});
    }
    return layers;
}

RecipientObservation hitTestRecipient(WindowServer& windowServer, Point at, std::int32_t selfPid)
{
    const auto layers = onScreenLayers(windowServer);
    if (!layers)
        return RecipientObservation::unavailable();
    return SyntheticMouseClickDelivery::topmostRecipientExcludingHelper(at, *layers, selfPid);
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
