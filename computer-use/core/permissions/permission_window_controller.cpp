#include "core/permissions/permission_window_controller.hpp"

#include <memory>

namespace orvane {

namespace {

bool isGranted(const PermissionStatusSnapshot& snapshot, PermissionKind kind)
{
    return kind == PermissionKind::accessibility ? snapshot.accessibilityGranted : snapshot.screenshotsGranted;
}

} // namespace

PermissionWindowController::PermissionWindowController(std::optional<PermissionKind> initialPermission, PermissionWindowShell& shell,
    PermissionDragAssistantDesktop& desktop, MainLoop& mainLoop, std::function<void()> refreshPermissions)
    : initialPermission_(initialPermission), terminateWhenDragAssistantCloses_(initialPermission.has_value()), shell_(shell),
      desktop_(desktop), mainLoop_(mainLoop), refreshPermissions_(std::move(refreshPermissions))
{
}

PermissionWindowController::~PermissionWindowController() = default;

void PermissionWindowController::start()
{
    shell_.renderView(PermissionViewState::forStatus(permissionStatus_));
    if (!initialPermission_) {
        shell_.showWindow();
    } else {
        shell_.openSettingsPage(*initialPermission_);
        showDragAssistant(*initialPermission_);
    }
    refreshPermissions_();
}

void PermissionWindowController::applicationDidBecomeActive()
{
    refreshPermissions_();
}

void PermissionWindowController::applyPermissionStatus(const PermissionStatusSnapshot& snapshot)
{
    if (terminated_)
        return;
    if (initialPermission_ && isGranted(snapshot, *initialPermission_)) {
        if (isDragAssistantOpen()) {
            dragAssistant_->close();
        } else {
            terminated_ = true;
            shell_.terminateApplication();
        }
        return;
    }
    const bool bothGranted = snapshot.accessibilityGranted && snapshot.screenshotsGranted;
    if (isDragAssistantOpen() && (bothGranted || isGranted(snapshot, *dragAssistantPermission_)))
        closeDragAssistant();
    if (permissionStatus_ != snapshot) {
        permissionStatus_ = snapshot;
        shell_.renderView(PermissionViewState::forStatus(permissionStatus_));
    }
}

void PermissionWindowController::allow(PermissionKind kind)
{
    shell_.openSettingsPage(kind);
    showDragAssistant(kind);
}

void PermissionWindowController::done()
{
    closeDragAssistant();
    shell_.closeWindow();
    windowClosed();
}

void PermissionWindowController::windowClosed()
{
    // The application ends with its last window only in the general mode.
    if (!initialPermission_ && !terminated_) {
        terminated_ = true;
        shell_.terminateApplication();
    }
}

bool PermissionWindowController::isDragAssistantOpen() const
{
    return dragAssistant_ && !dragAssistant_->isDismissed();
}

void PermissionWindowController::showDragAssistant(PermissionKind kind)
{
    closeDragAssistant();
    dragAssistantPermission_ = kind;
    auto panel = shell_.createDragAssistantPanel(kind, [this] {
        if (dragAssistant_)
            dragAssistant_->close();
    });
    dragAssistant_ = std::make_unique<PermissionDragAssistantController>(
        mainLoop_, desktop_, std::move(panel), shell_.windowScreenVisibleFrame(), [this] { refreshPermissions_(); },
        [this] { dragAssistantClosed(); });
    dragAssistant_->start();
}

void PermissionWindowController::closeDragAssistant()
{
    if (!dragAssistant_)
        return;
    dragAssistant_->dismiss();
    // The old assistant may be running one of its own callbacks right now: it goes once the
    // main loop is back in control.
    std::shared_ptr<PermissionDragAssistantController> retired = std::move(dragAssistant_);
    mainLoop_.post([retired] {});
    dragAssistantPermission_.reset();
}

void PermissionWindowController::dragAssistantClosed()
{
    if (terminateWhenDragAssistantCloses_ && !terminated_) {
        terminated_ = true;
        shell_.terminateApplication();
    }
}

} // namespace orvane
