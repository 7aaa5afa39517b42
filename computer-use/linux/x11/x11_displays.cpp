#include "linux/x11/x11_displays.hpp"

#include "core/windows/display_scale_resources.hpp"

#include <X11/Xresource.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>

namespace orvane::X11Displays {

std::vector<DisplayRecord> records(Display* display, const X11Connection& connection)
{
    // The resource text as the server held it when the connection was opened (xrdb's database).
    const char* resources = XResourceManagerString(display);
    const double scale = DisplayScaleResources::scaleFactor(DisplayScaleResources::xftDotsPerInch(resources ? resources : ""));
    std::vector<DisplayRecord> records;
    if (connection.hasRandr()) {
        int count = 0;
        XRRMonitorInfo* monitors = XRRGetMonitors(display, connection.root(), True, &count);
        for (int index = 0; index < count; ++index) {
            const auto& monitor = monitors[index];
            records.push_back({Rect{{static_cast<double>(monitor.x), static_cast<double>(monitor.y)},
                                   {static_cast<double>(monitor.width), static_cast<double>(monitor.height)}},
                scale, monitor.primary != 0});
        }
        if (monitors)
            XRRFreeMonitors(monitors);
    }
    if (records.empty()) {
        const int screen = DefaultScreen(display);
        records.push_back({Rect{{0, 0},
                               {static_cast<double>(DisplayWidth(display, screen)), static_cast<double>(DisplayHeight(display, screen))}},
            scale, true});
    }
    if (std::none_of(records.begin(), records.end(), [](const DisplayRecord& record) { return record.isMain; }))
        records.front().isMain = true;
    return records;
}

Rect mainDisplayBounds(Display* display, const X11Connection& connection)
{
    for (const auto& record : records(display, connection)) {
        if (record.isMain)
            return record.bounds;
    }
    return {};
}

} // namespace orvane::X11Displays
