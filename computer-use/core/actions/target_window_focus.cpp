#include "core/actions/target_window_focus.hpp"

#include "core/accessibility/accessibility_attributes.hpp"
#include "core/windows/accessibility_window_lookup.hpp"
#include "core/actions/keyboard_input_safety.hpp"
#include "core/windows/offscreen_window_selection.hpp"
#include "core/protocol/provider_error.hpp"
#include "core/windows/window_capture.hpp"
#include "core/actions/window_only_delivery.hpp"

#include <algorithm>
#include <variant>

namespace orvane {

namespace {

namespace Attributes = AccessibilityAttributes;
using SyntheticMouseClickDelivery::Recipient;
using SyntheticMouseClickDelivery::RecipientObservation;

// The hit element and at most this many ancestors are examined to find its window.
constexpr int maxWindowSearchElements = 64;
constexpr double focusedOverlapShare = 0.75;

double area(double width, double height)
{
    return std::max(width, 0.0) * std::max(height, 0.0);
}

// Rectangles that only touch still intersect (with no area).
std::optional<Rect> intersection(const Rect& first, const Rect& second)
{
    const double minX = std::max(first.minX(), second.minX());
    const double minY = std::max(first.minY(), second.minY());
    const double maxX = std::min(first.maxX(), second.maxX());
    const double maxY = std::min(first.maxY(), second.maxY());
    if (maxX < minX || maxY < minY)
        return std::nullopt;
    return Rect{{minX, minY}, {maxX - minX, maxY - minY}};
}

std::string describe(const RecipientObservation& observation)
{
    if (observation.kind != RecipientObservation::Kind::focused || !observation.recipient)
        return "no focused window";
    return "pid " + std::to_string(observation.recipient->ownerPID) + " window " + std::to_string(observation.recipient->windowID);
}

} // namespace

bool isTargetWindowFocused(const DesktopServices& services, const Snapshot& snapshot)
{
    if (const auto focus = services.windowServer->keyboardFocus())
        return focus->number == snapshot.windowId;
    auto& accessibility = *services.accessibility;
    const auto reads = accessibility.beginReadScope();
    const auto window = AccessibilityWindowLookup::focusedSystemWindow(accessibility, accessibility.systemWideElement(), snapshot.app.pid);
    if (!window)
        return false;
    if (AccessibilityWindowLookup::windowNumber(accessibility, *window) == snapshot.windowId)
        return true;
    const auto frame = Attributes::absoluteFrame(accessibility, *window);
    if (!frame)
        return false;
    const auto overlap = intersection(*frame, snapshot.windowBounds);
    if (!overlap)
        return false;
    const auto smaller
        = std::min(area(frame->size.width, frame->size.height), area(snapshot.windowBounds.size.width, snapshot.windowBounds.size.height));
    return area(overlap->size.width, overlap->size.height) >= focusedOverlapShare * smaller;
}

std::optional<WindowServerEntry> focusedDialogOfApplication(const DesktopServices& services, const Snapshot& snapshot)
{
    const auto focus = services.windowServer->keyboardFocus();
    if (!focus || focus->number == snapshot.windowId || !focus->transientFor)
        return std::nullopt;
    auto entry = services.windowServer->windowEntry(focus->number);
    if (!entry || entry->ownerPid != snapshot.app.pid)
        return std::nullopt;
    return entry;
}

std::string keyboardFocusFailureMessage(const std::string& appName)
{
    return KeyboardInputSafety::message(KeyboardInputSafety::FocusFailure::targetNotFocusedAfterRestore, appName);
}

SyntheticClickRecipients::SyntheticClickRecipients(const DesktopServices& services, std::int32_t selfPid)
    : services_(services), selfPid_(selfPid)
{
}

RecipientObservation SyntheticClickRecipients::windowRecipient(const Element& window, std::int32_t pid, std::int32_t targetPID)
{
    auto& accessibility = *services_.accessibility;
    if (const auto number = AccessibilityWindowLookup::windowNumber(accessibility, window))
        return RecipientObservation::focused({pid, *number});
    if (pid != targetPID)
        return RecipientObservation::unavailable();
    const auto frame = Attributes::absoluteFrame(accessibility, window);
    if (!frame)
        return RecipientObservation::unavailable();
    if (!candidates_)
        candidates_ = WindowCapture::candidates(*services_.windowServer, accessibility, targetPID);
    const auto match = OffscreenWindowSelection::uniqueWindowCandidate(*candidates_, *frame);
    return match ? RecipientObservation::focused({targetPID, match->windowId}) : RecipientObservation::unavailable();
}

RecipientObservation SyntheticClickRecipients::focusedSyntheticClickRecipient(std::int32_t targetPID)
{
    auto& accessibility = *services_.accessibility;
    const auto reads = accessibility.beginReadScope();
    const auto application = Attributes::copyElementProbe(accessibility, accessibility.systemWideElement(), "AXFocusedApplication");
    if (std::holds_alternative<Attributes::AXElementProbeNoValue>(application))
        return RecipientObservation::dismissed();
    const auto* app = std::get_if<Element>(&application);
    if (!app)
        return RecipientObservation::unavailable();
    const auto pid = accessibility.pid(*app);
    if (pid.result != AccessibilityResult::success || !pid.value)
        return RecipientObservation::unavailable();
    const auto window = Attributes::copyElementProbe(accessibility, *app, "AXFocusedWindow");
    if (std::holds_alternative<Attributes::AXElementProbeNoValue>(window))
        return *pid.value != targetPID ? RecipientObservation::unavailable() : RecipientObservation::dismissed();
    const auto* found = std::get_if<Element>(&window);
    if (!found)
        return RecipientObservation::unavailable();
    return windowRecipient(*found, *pid.value, targetPID);
}

RecipientObservation SyntheticClickRecipients::hitTestSyntheticClickRecipient(Point at, std::int32_t targetPID)
{
    auto& accessibility = *services_.accessibility;
    const auto reads = accessibility.beginReadScope();
    const auto hit = accessibility.copyElementAtPosition(accessibility.systemWideElement(), at);
    if (hit.result == AccessibilityResult::noValue)
        return RecipientObservation::dismissed();
    if (hit.result != AccessibilityResult::success || !hit.value || hit.value->isEmpty())
        return RecipientObservation::unavailable();
    const auto pid = accessibility.pid(*hit.value);
    if (pid.result != AccessibilityResult::success || !pid.value)
        return RecipientObservation::unavailable();
    if (*pid.value == selfPid_) {
        const auto layers = WindowOnlyDelivery::onScreenLayers(*services_.windowServer)
                                .value_or(std::vector<SyntheticMouseClickDelivery::WindowLayerEntry>{});
        return SyntheticMouseClickDelivery::topmostRecipientExcludingHelper(at, layers, selfPid_);
    }
    Element element = *hit.value;
    for (int examined = 1;; ++examined) {
        if (Attributes::stringAttribute(accessibility, element, "AXRole") == "AXWindow")
            return windowRecipient(element, *pid.value, targetPID);
        if (const auto window = AccessibilityWindowLookup::elementAttribute(accessibility, element, "AXWindow"))
            return windowRecipient(*window, *pid.value, targetPID);
        const auto parent = AccessibilityWindowLookup::elementAttribute(accessibility, element, "AXParent");
        if (!parent || examined >= maxWindowSearchElements)
            return RecipientObservation::unavailable();
        element = *parent;
    }
}

void requireSyntheticPointerRecipient(const DesktopServices& services, std::int32_t selfPid, const Snapshot& snapshot, Point at,
    const std::string& action)
{
    if (!isTargetWindowFocused(services, snapshot))
        throw ProviderError::coded("window_not_focused", keyboardFocusFailureMessage(snapshot.app.name));
    const Recipient target{snapshot.app.pid, snapshot.windowId};
    SyntheticClickRecipients recipients(services, selfPid);
    auto observation = snapshot.withoutAccessibility ? WindowOnlyDelivery::focusedRecipient(*services.windowServer)
                                                     : recipients.focusedSyntheticClickRecipient(snapshot.app.pid);
    if (observation.isFocusedOn(target))
        observation = snapshot.withoutAccessibility ? WindowOnlyDelivery::hitTestRecipient(*services.windowServer, at, selfPid)
                                                    : recipients.hitTestSyntheticClickRecipient(at, snapshot.app.pid);
    if (observation.isFocusedOn(target))
        return;
    throw ProviderError::coded("window_not_focused",
        "foreground " + action + " aborted because target pid " + std::to_string(target.ownerPID) + " window "
            + std::to_string(target.windowID) + " is not the focused topmost recipient at point (current: " + describe(observation) + ")");
}

} // namespace orvane
