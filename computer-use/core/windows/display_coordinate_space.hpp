#pragma once
// DisplayCoordinateSpace: the screens as window selection sees them and the conversions
// between global display coordinates (origin top-left of the main display, y down) and
// bottom-left screen frames (origin bottom-left of the primary display, y up). Pure functions
// apart from currentScreenDescriptors, which reads the window server.

#include "platform/geometry.hpp"
#include "platform/window_server.hpp"

#include <optional>
#include <vector>

namespace orvane::DisplayCoordinateSpace {

inline constexpr double fallbackPrimaryHeightPoints = 900;
inline constexpr double fallbackBackingScaleFactor = 2;

struct ScreenDescriptor {
    int index = 0;
    Rect cgBounds;
    double backingScaleFactor = 1;
    bool isPrimary = false;
    bool operator==(const ScreenDescriptor&) const = default;
};

Rect appKitFrameToCGBounds(const Rect& frame, double primaryHeight);
// The main display's height when positive, else the first screen's, else 900.
double primaryHeight(const std::vector<DisplayRecord>& displays);
std::vector<ScreenDescriptor> screenDescriptors(const std::vector<DisplayRecord>& displays);
std::vector<ScreenDescriptor> currentScreenDescriptors(WindowServer& windowServer);
// The screen with the largest overlap (the earlier one on equal areas); none when no screen
// overlaps the rectangle.
std::optional<ScreenDescriptor> screen(const Rect& cgBounds, const std::vector<ScreenDescriptor>& screens);
std::optional<int> screenIndex(const Rect& cgBounds, const std::vector<ScreenDescriptor>& screens);
// That screen's scale; else the fallback; else the first primary screen's; else 2.
double backingScaleFactor(const Rect& cgBounds, const std::vector<ScreenDescriptor>& screens, std::optional<double> fallback);

} // namespace orvane::DisplayCoordinateSpace
