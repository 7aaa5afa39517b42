#pragma once
// What granting a permission means on a Linux desktop. Accessibility: GNOME's toolkit
// accessibility setting (org.gnome.desktop.interface toolkit-accessibility) switched on when
// the schema is installed and the setting is off, and GNOME Settings opened on its
// accessibility panel when it is installed. Screenshots have no setting: the X display the
// provider runs on must be readable, which only the session can arrange. Main thread.

#include <string>

namespace orvane::LinuxPermissionSettings {

enum class ToolkitAccessibility { switchedOn, alreadyOn, unavailable };

// Switches GNOME's toolkit accessibility on; `unavailable` when its schema or key is missing.
ToolkitAccessibility enableToolkitAccessibility();

// Starts GNOME Settings on its accessibility panel; false when it is not installed or cannot
// be started.
bool openAccessibilitySettings();

// What the user is told for the screenshots permission.
inline constexpr const char* screenshotsExplanationTitle = "Screenshots need a readable X display";
inline constexpr const char* screenshotsExplanation
    = "Orvane Computer Use captures windows through the X display of your desktop session. "
      "Start it from that session, with DISPLAY naming its display, as a user the X server lets read the screen.";

} // namespace orvane::LinuxPermissionSettings
