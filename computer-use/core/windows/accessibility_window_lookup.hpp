#pragma once
// Finding an application's accessibility windows: the candidate list (its windows, focused
// and main window, and extra elements, without repeats), the usable window to work on, and
// the match between the window chosen for capture and an accessibility window for a snapshot.
// Free functions over the accessibility service; unreadable attributes count as missing.

#include "platform/geometry.hpp"
#include "platform/accessibility_service.hpp"
#include "core/windows/window_capture.hpp"

#include <optional>
#include <string>
#include <vector>

namespace orvane::AccessibilityWindowLookup {

// Capture and accessibility windows overlap enough to match when the overlap is at least this
// share of the smaller one.
inline constexpr double captureOverlapShare = 0.75;

ElementList candidateAXWindows(AccessibilityService& service, const Element& appElement, const ElementList& additional);
bool usableWindow(AccessibilityService& service, const Element& window);
std::optional<Element> focusedSystemWindow(AccessibilityService& service, const Element& systemWide, std::int32_t appPid);
std::optional<Element> lookupUsableWindow(AccessibilityService& service, const Element& systemWide, const Element& appElement,
    std::int32_t appPid);

std::optional<Element> elementAttribute(AccessibilityService& service, const Element& element, std::string_view name);
std::optional<std::uint32_t> windowNumber(AccessibilityService& service, const Element& window);
// "AXRole" is "AXWindow" and "AXMinimized" is not true (unreadable counts as not minimised).
bool isUnminimizedWindow(AccessibilityService& service, const Element& window);

struct MatchedWindow {
    Element window;
    std::string title;
    Rect coordinateBounds;
};

// A requested window whose accessibility window is not there yet is looked for again, every
// poll interval, for this long: GTK 4 registers a new window's accessible object (and its place)
// a little after the window maps.
inline constexpr int lateWindowRegistrationTimeoutMs = 1500;
inline constexpr int lateWindowRegistrationPollMs = 100;

// The accessibility window that shows the capture window: by number, then by overlap, then
// (unless a window was requested and the capture is not staged) by title or the usable window
// itself. A window whose number is known and is another window's never matches by overlap or
// title: a dialog over its main window overlaps it, and its number tells them apart. Absent
// when a requested window has no counterpart.
std::optional<MatchedWindow> findCaptureWindowMatch(AccessibilityService& service, const Element& appElement, const Element& usableWindow,
    const WindowCapture& capture, bool windowRequested, const std::string& appName);

// findCaptureWindowMatch, failing with the "could not match" error. Throws ProviderError.
MatchedWindow matchCaptureWindow(AccessibilityService& service, const Element& appElement, const Element& usableWindow,
    const WindowCapture& capture, bool windowRequested, const std::string& appName);

} // namespace orvane::AccessibilityWindowLookup
