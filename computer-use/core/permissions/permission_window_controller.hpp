#pragma once
// The permission onboarding window's behaviour: what start-up shows, how a permission status
// update changes the view and the drag assistant, what "Allow", "Done" and closing do, and
// when the application ends. Without an initial permission the window lists what is missing
// and the application ends with its last window; with one, the window stays hidden, the
// settings page and the drag assistant open at once, and the application ends when that
// permission is granted or the assistant closes. Main thread only.

#include "core/permissions/permission_drag_assistant_controller.hpp"
#include "core/permissions/permission_kind.hpp"
#include "core/permissions/permission_status_snapshot.hpp"
#include "core/permissions/permission_view_state.hpp"

#include <functional>
#include <memory>
#include <optional>

namespace orvane {

// The onboarding window as the window toolkit draws it, and the application around it.
class PermissionWindowShell {
public:
    virtual ~PermissionWindowShell() = default;

    // Shows the window, makes it key and front, and activates the application.
    virtual void showWindow() = 0;
    virtual void closeWindow() = 0;
    // Rebuilds the window's content for `state`.
    virtual void renderView(const PermissionViewState& state) = 0;
    // What grants `kind` on this desktop: its settings page, or what to do instead.
    virtual void openSettingsPage(PermissionKind kind) = 0;
    // A new, hidden drag assistant panel; `onCloseButton` runs when its close button is pressed.
    virtual std::unique_ptr<PermissionDragAssistantPanel> createDragAssistantPanel(PermissionKind kind, std::function<void()> onCloseButton)
        = 0;
    // The visible frame of the window's screen; absent when unknown.
    virtual std::optional<Rect> windowScreenVisibleFrame() = 0;
    virtual void terminateApplication() = 0;
};

class PermissionWindowController {
public:
    // `refreshPermissions` starts a background status check whose result comes back through
    // applyPermissionStatus (concurrent requests are dropped by its coordinator).
    PermissionWindowController(std::optional<PermissionKind> initialPermission, PermissionWindowShell& shell,
        PermissionDragAssistantDesktop& desktop, MainLoop& mainLoop, std::function<void()> refreshPermissions);
    ~PermissionWindowController();
    PermissionWindowController(const PermissionWindowController&) = delete;
    PermissionWindowController& operator=(const PermissionWindowController&) = delete;

    // The application finished launching.
    void start();
    void applicationDidBecomeActive();
    // A status check finished.
    void applyPermissionStatus(const PermissionStatusSnapshot& snapshot);
    // A card's "Allow" button.
    void allow(PermissionKind kind);
    // The "Done" button.
    void done();
    // The user closed the onboarding window.
    void windowClosed();

    const std::optional<PermissionStatusSnapshot>& permissionStatus() const { return permissionStatus_; }
    bool isDragAssistantOpen() const;
    std::optional<PermissionKind> dragAssistantPermission() const { return dragAssistantPermission_; }

private:
    void showDragAssistant(PermissionKind kind);
    void closeDragAssistant();
    void dragAssistantClosed();

    std::optional<PermissionKind> initialPermission_;
    bool terminateWhenDragAssistantCloses_;
    PermissionWindowShell& shell_;
    PermissionDragAssistantDesktop& desktop_;
    MainLoop& mainLoop_;
    std::function<void()> refreshPermissions_;
    std::optional<PermissionStatusSnapshot> permissionStatus_;
    std::unique_ptr<PermissionDragAssistantController> dragAssistant_;
    std::optional<PermissionKind> dragAssistantPermission_;
    bool terminated_ = false;
};

} // namespace orvane
