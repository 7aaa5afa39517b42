#include "core/windows/accessibility_window_lookup.hpp"

#include "core/accessibility/accessibility_attributes.hpp"
#include "core/windows/missing_window_diagnosis.hpp"
#include "core/windows/offscreen_window_selection.hpp"
#include "core/protocol/parameter_readers.hpp"

#include <algorithm>

namespace orvane::AccessibilityWindowLookup {

namespace {

using namespace AccessibilityAttributes;

bool hasRole(AccessibilityService& service, const Element& element, std::string_view role)
{
    return stringAttribute(service, element, "AXRole") == role;
}

bool isMinimizedAttribute(AccessibilityService& service, const Element& element)
{
    return boolAttribute(service, element, "AXMinimized") == true;
}

double overlapArea(const Rect& first, const Rect& second)
{
    const double width = std::min(first.maxX(), second.maxX()) - std::max(first.minX(), second.minX());
    const double height = std::min(first.maxY(), second.maxY()) - std::max(first.minY(), second.minY());
    return std::max(width, 0.0) * std::max(height, 0.0);
}

double area(const Rect& rect)
{
    return std::max(rect.size.width, 0.0) * std::max(rect.size.height, 0.0);
}

} // namespace

std::optional<Element> elementAttribute(AccessibilityService& service, const Element& element, std::string_view name)
{
    auto probe = copyElementProbe(service, element, name);
    if (auto* found = std::get_if<Element>(&probe))
        return std::move(*found);
    return std::nullopt;
}

std::optional<std::uint32_t> windowNumber(AccessibilityService& service, const Element& window)
{
    if (auto number = numberAttribute(service, window, "AXWindowNumber"))
        return boundedInteger<std::uint32_t>(*number);
    return std::nullopt;
}

bool isUnminimizedWindow(AccessibilityService& service, const Element& window)
{
    return hasRole(service, window, "AXWindow") && !isMinimizedAttribute(service, window);
}

ElementList candidateAXWindows(AccessibilityService& service, const Element& appElement, const ElementList& additional)
{
    ElementList windows;
    const auto append = [&windows](const Element& element) {
        if (!element.isEmpty() && std::find(windows.begin(), windows.end(), element) == windows.end())
            windows.push_back(element);
    };
    for (const auto& window : copyArray(service, appElement, "AXWindows").value_or(ElementList{}))
        append(window);
    for (const auto* name : {"AXFocusedWindow", "AXMainWindow"}) {
        if (auto window = elementAttribute(service, appElement, name))
            append(*window);
    }
    for (const auto& window : additional)
        append(window);
    return windows;
}

bool usableWindow(AccessibilityService& service, const Element& window)
{
    return isUnminimizedWindow(service, window);
}

std::optional<Element> focusedSystemWindow(AccessibilityService& service, const Element& systemWide, std::int32_t appPid)
{
    auto focusedApp = elementAttribute(service, systemWide, "AXFocusedApplication");
    if (!focusedApp)
        return std::nullopt;
    auto pid = service.pid(*focusedApp);
    if (pid.result != AccessibilityResult::success || pid.value != appPid)
        return std::nullopt;
    for (const auto& [owner, name] : {std::pair{systemWide, "AXFocusedWindow"}, std::pair{*focusedApp, "AXFocusedWindow"}}) {
        if (auto window = elementAttribute(service, owner, name); window && usableWindow(service, *window))
            return window;
    }
    for (const auto& window : copyArray(service, *focusedApp, "AXWindows").value_or(ElementList{})) {
        if (isUnminimizedWindow(service, window))
            return window;
    }
    return std::nullopt;
}

std::optional<Element> lookupUsableWindow(AccessibilityService& service, const Element& systemWide, const Element& appElement,
    std::int32_t appPid)
{
    const auto reads = service.beginReadScope();
    if (auto window = focusedSystemWindow(service, systemWide, appPid))
        return window;
    for (const auto* name : {"AXFocusedWindow", "AXMainWindow"}) {
        if (auto window = elementAttribute(service, appElement, name); window && usableWindow(service, *window))
            return window;
    }
    const auto windows = copyArray(service, appElement, "AXWindows").value_or(ElementList{});
    for (const auto& window : windows) {
        if (isUnminimizedWindow(service, window))
            return window;
    }
    for (const auto& window : windows) {
        if (!isMinimizedAttribute(service, window))
            return window;
    }
    return std::nullopt;
}

std::optional<MatchedWindow> findCaptureWindowMatch(AccessibilityService& service, const Element& appElement, const Element& usableWindow,
    const WindowCapture& capture, bool windowRequested, const std::string& appName)
{
    const auto windows = candidateAXWindows(service, appElement, {usableWindow});
    std::optional<Element> matched;
    // Windows that have a number and it is another window's are never this one.
    std::vector<Element> unnumberedOrSame;
    for (const auto& window : windows) {
        const auto number = windowNumber(service, window);
        if (number == capture.windowId) {
            matched = window;
            break;
        }
        if (!number)
            unnumberedOrSame.push_back(window);
    }
    if (!matched) {
        for (const auto& window : unnumberedOrSame) {
            if (!isUnminimizedWindow(service, window))
                continue;
            const auto frame = absoluteFrame(service, window);
            if (!frame || !frame->intersects(capture.bounds))
                continue;
            if (overlapArea(*frame, capture.bounds) >= captureOverlapShare * std::min(area(*frame), area(capture.bounds))) {
                matched = window;
                break;
            }
        }
    }
    if (!matched && !capture.isStaged && windowRequested)
        return std::nullopt;
    if (!matched) {
        const bool titled = capture.title && !capture.title->empty();
        if (titled) {
            for (const auto& window : unnumberedOrSame) {
                if (isUnminimizedWindow(service, window) && rawStringAttribute(service, window, "AXTitle") == capture.title) {
                    matched = window;
                    break;
                }
            }
        }
        if (!matched)
            matched = usableWindow;
    }
    auto title = stringAttribute(service, *matched, "AXTitle");
    if (!title)
        title = capture.title;
    const auto bounds = OffscreenWindowSelection::resolveCoordinateBounds(capture.bounds, absoluteFrame(service, *matched), capture.isStaged);
    return MatchedWindow{*matched, title ? *title : appName, bounds};
}

MatchedWindow matchCaptureWindow(AccessibilityService& service, const Element& appElement, const Element& usableWindow,
    const WindowCapture& capture, bool windowRequested, const std::string& appName)
{
    auto matched = findCaptureWindowMatch(service, appElement, usableWindow, capture, windowRequested, appName);
    if (!matched)
        throw MissingWindowDiagnoses::unmatchedRequestedWindow();
    return std::move(*matched);
}

} // namespace orvane::AccessibilityWindowLookup
