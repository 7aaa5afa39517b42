#include "core/windows/window_recovery.hpp"

#include "core/accessibility/accessibility_attributes.hpp"
#include "core/windows/accessibility_window_lookup.hpp"
#include "core/windows/missing_window_diagnosis.hpp"
#include "core/windows/offscreen_window_selection.hpp"
#include "core/permissions/permission_trust_settling.hpp"
#include "core/apps/unresponsive_application.hpp"
#include "core/windows/window_capture.hpp"

#include <algorithm>
#include <chrono>
#include <optional>

namespace orvane::WindowRecovery {

namespace {

using AccessibilityWindowLookup::candidateAXWindows;
using AccessibilityWindowLookup::elementAttribute;
using AccessibilityWindowLookup::windowNumber;
using AccessibilityAttributes::absoluteFrame;

bool frameMatches(AccessibilityService& accessibility, const Element& window, const Rect& bounds)
{
    auto frame = absoluteFrame(accessibility, window);
    return frame && OffscreenWindowSelection::framesMatch(*frame, bounds, OffscreenWindowSelection::accessibilityFrameTolerancePoints);
}

std::optional<std::uint32_t> firstNormalWindowId(const std::vector<WindowCandidate>& candidates)
{
    for (const auto& candidate : candidates) {
        if (candidate.layer == 0)
            return candidate.windowId;
    }
    return std::nullopt;
}

void activate(const DesktopServices& services, const AppDescriptor& app, std::optional<std::uint32_t> windowId,
    std::optional<Rect> windowBounds, bool openBundle)
{
    auto& accessibility = *services.accessibility;
    // A desktop without window activation still has the accessibility requests.
    if (services.activation)
        services.activation->unhide(app.pid);
    const auto appElement = accessibility.applicationElement(app.pid);
    (void)accessibility.setAttributeValue(appElement, "AXFrontmost", true);
    if (services.activation)
        services.activation->activateAllWindows(app.pid, windowId);
    if (openBundle && app.bundleId && services.openBundle)
        services.openBundle(*app.bundleId);
    raiseTargetWindow(accessibility, appElement, windowId, windowBounds);
}

bool appElementReadable(AccessibilityService& accessibility, const Element& appElement)
{
    return AccessibilityAttributes::stringAttribute(accessibility, appElement, "AXRole").has_value();
}

} // namespace

WindowFocusSettling::Outcome recoverWindow(const DesktopServices& services, const AppDescriptor& app, std::optional<std::uint32_t> windowId,
    std::optional<Rect> windowBounds, RecoveryUse use)
{
    // Between readiness checks the application's announcements wake the wait: a window that
    // comes forward announces its new state (active, focused), and is checked as soon as it does.
    auto& accessibility = *services.accessibility;
    auto& clock = *services.clock;
    std::optional<std::uint64_t> position;
    auto outcome = WindowFocusSettling::settle(
        recoveryTimeoutSeconds, recoveryPollIntervalSeconds, recoveryReassertIntervalSeconds,
        [&] {
        // Taken before the check, so that what is announced while it reads is not missed.
        position = accessibility.announcementPosition(app.pid);
        return isRecoveredWindowReady(services, app, windowId);
        },
        [&] { activate(services, app, windowId, windowBounds, true); }, [&] { activate(services, app, windowId, windowBounds, false); },
        [&](double seconds) {
        const auto started = clock.monotonicNow();
        const auto bound = std::chrono::ceil<std::chrono::milliseconds>(std::chrono::duration<double>(seconds));
        if (!position || !accessibility.waitForAnnouncement(app.pid, *position, bound))
            services.sleepSeconds(seconds);
        return std::chrono::duration<double>(clock.monotonicNow() - started).count();
    });
    traceStep(services.stepTrace, "window settled");
    // The pause gives a window just made ready the time to draw and to become the one input
    // reaches. Where the window server tells the keyboard focus, readiness was judged by it:
    // input already reaches the window, and for input the pause would be idle.
    const bool inputReachesIt = use == RecoveryUse::input && services.windowServer->keyboardFocus().has_value();
    if (std::holds_alternative<WindowFocusSettling::Ready>(outcome) && !inputReachesIt)
        services.sleepSeconds(readySettleSeconds);
    return outcome;
}

void raiseTargetWindow(AccessibilityService& accessibility, const Element& appElement, std::optional<std::uint32_t> windowId,
    std::optional<Rect> windowBounds)
{
    const auto focused = elementAttribute(accessibility, appElement, "AXFocusedWindow");
    std::optional<Element> target;
    if (focused) {
        const bool nothingRequested = !windowId && !windowBounds;
        if (nothingRequested || (windowId && windowNumber(accessibility, *focused) == windowId)
            || (windowBounds && frameMatches(accessibility, *focused, *windowBounds)))
            target = focused;
    }
    if (!target) {
        const auto windows = candidateAXWindows(accessibility, appElement, focused ? ElementList{*focused} : ElementList{});
        if (windowId) {
            auto found = std::find_if(windows.begin(), windows.end(),
                [&](const Element& window) { return windowNumber(accessibility, window) == windowId; });
            if (found != windows.end())
                target = *found;
        }
        if (!target && windowBounds) {
            auto found = std::find_if(windows.begin(), windows.end(),
                [&](const Element& window) { return frameMatches(accessibility, window, *windowBounds); });
            if (found != windows.end())
                target = *found;
        }
    }
    if (!target)
        target = focused;
    if (!target) {
        const auto windows = candidateAXWindows(accessibility, appElement, {});
        if (windows.empty())
            return;
        target = windows.front();
    }
    (void)accessibility.setAttributeValue(*target, "AXMinimized", false);
    (void)accessibility.performAction(*target, "AXRaise");
    (void)accessibility.setAttributeValue(*target, "AXMain", true);
    (void)accessibility.setAttributeValue(*target, "AXFocused", true);
}

bool isRecoveredWindowReady(const DesktopServices& services, const AppDescriptor& app, std::optional<std::uint32_t> windowId)
{
    auto& accessibility = *services.accessibility;
    // One probe is one moment: an attribute it needs twice is asked once.
    const auto reads = accessibility.beginReadScope();
    const auto candidates = WindowCapture::candidates(*services.windowServer, accessibility, app.pid);
    const bool visible = std::any_of(candidates.begin(), candidates.end(),
        [](const WindowCandidate& candidate) { return candidate.layer == 0 && candidate.isOnScreen && !candidate.isStaged; });
    if (!visible)
        return false;
    // The window server's keyboard focus, where it tells, is the truth about the focused window.
    if (const auto focus = services.windowServer->keyboardFocus()) {
        const auto entry = services.windowServer->windowEntry(focus->number);
        return entry && entry->ownerPid == app.pid && (!windowId || focus->number == *windowId);
    }
    const auto focusedApp = elementAttribute(accessibility, accessibility.systemWideElement(), "AXFocusedApplication");
    if (!focusedApp)
        return false;
    const auto focusedWindow = elementAttribute(accessibility, *focusedApp, "AXFocusedWindow");
    if (!focusedWindow)
        return false;
    const auto pid = accessibility.pid(*focusedApp);
    if (pid.result != AccessibilityResult::success || pid.value != app.pid)
        return false;
    auto number = windowNumber(accessibility, *focusedWindow);
    if (!number) {
        const auto frame = absoluteFrame(accessibility, *focusedWindow);
        if (!frame)
            return false;
        const auto unique = OffscreenWindowSelection::uniqueWindowCandidate(candidates, *frame);
        if (!unique)
            return false;
        number = unique->windowId;
    }
    return !windowId || number == windowId;
}

Element focusedWindow(const DesktopServices& services, const Element& appElement, const AppDescriptor& app, bool allowRecovery,
    std::optional<std::uint32_t> windowId)
{
    auto& accessibility = *services.accessibility;
    const auto systemWide = accessibility.systemWideElement();
    if (auto window = AccessibilityWindowLookup::lookupUsableWindow(accessibility, systemWide, appElement, app.pid))
        return *window;
    // Recovery and the retries below would wait for an application that does not answer.
    UnresponsiveApplication::reject(accessibility, app);
    if (allowRecovery) {
        auto recoveryId = windowId;
        if (!recoveryId)
            recoveryId = firstNormalWindowId(WindowCapture::candidates(*services.windowServer, accessibility, app.pid));
        recoverWindow(services, app, recoveryId, std::nullopt);
        if (auto window = AccessibilityWindowLookup::lookupUsableWindow(accessibility, systemWide, appElement, app.pid))
            return *window;
    }
    const auto diagnose = [&] {
        return MissingWindowDiagnoses::classify(WindowCapture::candidates(*services.windowServer, accessibility, app.pid),
            services.windowServer->isScreenLocked(), appElementReadable(accessibility, appElement));
    };
    auto diagnosis = diagnose();
    int waitedMs = 0;
    if (diagnosis == MissingWindowDiagnosis::accessibilityBlocked) {
        std::optional<Element> found;
        const auto outcome = PermissionTrustSettling::settle(
            blockedAccessibilityRetryTimeoutMs, blockedAccessibilityRetryIntervalMs,
            [&](int milliseconds) { services.sleepMilliseconds(milliseconds); },
            [&] {
            found = AccessibilityWindowLookup::lookupUsableWindow(accessibility, systemWide, appElement, app.pid);
            return found.has_value();
            });
        if (found)
            return *found;
        waitedMs = outcome.waitedMs;
        diagnosis = diagnose();
    }
    throw MissingWindowDiagnoses::errorFor(diagnosis, app.name, allowRecovery, waitedMs, services.desktopWording());
}

} // namespace orvane::WindowRecovery
