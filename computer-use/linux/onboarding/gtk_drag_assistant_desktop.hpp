#pragma once
// What the drag assistant reads of the X desktop: the managed windows front to back from the
// window manager, the screens' work areas from GDK, and the frontmost application's desktop id.
// Ending the application quits the main loop. Main thread only.

#include "core/permissions/permission_drag_assistant_controller.hpp"
#include "platform/workspace.hpp"

namespace orvane {

class GtkDragAssistantDesktop final : public PermissionDragAssistantDesktop {
public:
    // `windowServer` and `workspace` may be null: no window is then ever found.
    GtkDragAssistantDesktop(WindowServer* windowServer, Workspace* workspace, MainLoop& mainLoop)
        : windowServer_(windowServer), workspace_(workspace), mainLoop_(mainLoop)
    {
    }

    std::optional<std::vector<WindowServerEntry>> onScreenWindows() override;
    std::vector<Rect> screenVisibleFrames() override;
    std::optional<std::string> frontmostApplicationId() override;
    void terminateApplication() override;

private:
    WindowServer* windowServer_;
    Workspace* workspace_;
    MainLoop& mainLoop_;
};

} // namespace orvane
