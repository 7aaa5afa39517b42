#pragma once
// Where the drag assistant panel goes: finding the settings application's window in the
// on-screen window list, telling whether the windows in front of it cover it completely,
// and placing the panel inside its bottom-right corner within the screen's visible frame.
// Pure. All rectangles are global display coordinates with a top-left origin (y grows
// downwards), the coordinates of the X window list and of the toolkit.

#include "platform/geometry.hpp"
#include "core/permissions/permission_kind.hpp"
#include "platform/window_server.hpp"

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace orvane::PermissionDragAssistantLayout {

inline constexpr double panelWidth = 390;
inline constexpr double panelHeight = 92;
inline constexpr double minimumSettingsWindowWidth = 520;
inline constexpr double minimumSettingsWindowHeight = 360;
// The panel sits this far inside the settings window's bottom-right corner...
inline constexpr double settingsWindowInset = 18;
// ...and at least this far inside the screen's visible frame.
inline constexpr double screenInset = 10;
// Without a settings window, the panel's distance from the bottom of the visible frame.
inline constexpr double bottomCentreInset = 24;
// The visible frame used when the desktop reports no screen at all.
inline constexpr Rect defaultVisibleFrame{{0, 0}, {900, 700}};

inline constexpr std::array<std::chrono::milliseconds, 8> showAttemptDelays{std::chrono::milliseconds(120), std::chrono::milliseconds(250),
    std::chrono::milliseconds(400), std::chrono::milliseconds(650), std::chrono::milliseconds(950), std::chrono::milliseconds(1350),
    std::chrono::milliseconds(1800), std::chrono::milliseconds(2500)};
inline constexpr std::chrono::milliseconds followInterval{350};

// "Drag {dragAppName}".
std::string panelTitle(const std::string& dragAppName);
// The instruction above the tile.
std::string instruction(PermissionKind kind, const std::string& dragAppName);

// Whether a window list owner name is the settings application's (the system settings of
// other desktops and GNOME Settings, whose X class is "Gnome-control-center").
bool isSettingsOwnerName(const std::string& ownerName);
// Whether an application id is the settings application's.
bool isSettingsApplicationId(const std::string& applicationId);

struct SettingsWindow {
    Rect frame;
    // False when the windows in front of it cover it completely.
    bool visible = false;
    bool operator==(const SettingsWindow&) const = default;
};

// The first large settings window of an on-screen list (front to back). Only entries with
// readable bounds of positive size, layer 0 and, when given, alpha above 0 are considered,
// both as candidates and as the windows that may cover it.
std::optional<SettingsWindow> findSettingsWindow(const std::vector<WindowServerEntry>& windowsFrontToBack);

// True when nothing of `target` is left after removing every rectangle of `front`.
bool isCoveredCompletely(const Rect& target, const std::vector<Rect>& front);

// The visible frame of the screen that overlaps `settingsWindow` most; the first screen when
// none overlaps more; defaultVisibleFrame when there is no screen.
Rect visibleFrameFor(const Rect& settingsWindow, const std::vector<Rect>& screenVisibleFrames);

// The panel 18 points inside the settings window's bottom-right corner, kept 10 points
// inside the visible frame.
Rect placeNearSettingsWindow(const Rect& settingsWindow, const Rect& visibleFrame);
// The panel at the bottom centre of the visible frame, kept 10 points inside it.
Rect placeAtBottomCentre(const Rect& visibleFrame);

} // namespace orvane::PermissionDragAssistantLayout
