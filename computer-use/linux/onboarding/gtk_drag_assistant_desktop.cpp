#include "linux/onboarding/gtk_drag_assistant_desktop.hpp"

#include <gtk/gtk.h>

namespace orvane {

namespace {

Rect workArea(GdkMonitor* monitor)
{
    GdkRectangle area{};
    gdk_monitor_get_workarea(monitor, &area);
    return {{static_cast<double>(area.x), static_cast<double>(area.y)}, {static_cast<double>(area.width), static_cast<double>(area.height)}};
}

} // namespace

std::optional<std::vector<WindowServerEntry>> GtkDragAssistantDesktop::onScreenWindows()
{
    if (!windowServer_)
        return std::vector<WindowServerEntry>{};
    return windowServer_->windowList(WindowListOption::onScreenOnly);
}

std::vector<Rect> GtkDragAssistantDesktop::screenVisibleFrames()
{
    std::vector<Rect> frames;
    GdkDisplay* display = gdk_display_get_default();
    if (!display)
        return frames;
    GdkMonitor* primary = gdk_display_get_primary_monitor(display);
    if (primary)
        frames.push_back(workArea(primary));
    for (int index = 0; index < gdk_display_get_n_monitors(display); ++index) {
        GdkMonitor* monitor = gdk_display_get_monitor(display, index);
        if (monitor && monitor != primary)
            frames.push_back(workArea(monitor));
    }
    return frames;
}

std::optional<std::string> GtkDragAssistantDesktop::frontmostApplicationId()
{
    if (!workspace_)
        return std::nullopt;
    const auto application = workspace_->frontmostApplication();
    if (!application)
        return std::nullopt;
    return application->bundleIdentifier;
}

void GtkDragAssistantDesktop::terminateApplication()
{
    mainLoop_.quit();
}

} // namespace orvane
