#include "core/permissions/permission_drag_assistant_controller.hpp"

#include "core/permissions/permission_drag_assistant_layout.hpp"

namespace orvane {

namespace Layout = PermissionDragAssistantLayout;

PermissionDragAssistantController::PermissionDragAssistantController(MainLoop& mainLoop, PermissionDragAssistantDesktop& desktop,
    std::unique_ptr<PermissionDragAssistantPanel> panel, std::optional<Rect> fallbackVisibleFrame,
    std::function<void()> onRefreshPermissions, std::function<void()> onClose)
    : mainLoop_(mainLoop), desktop_(desktop), panel_(std::move(panel)), fallbackVisibleFrame_(fallbackVisibleFrame),
      onRefreshPermissions_(std::move(onRefreshPermissions)), onClose_(std::move(onClose))
{
}

PermissionDragAssistantController::~PermissionDragAssistantController()
{
    if (!panelClosed_ && panel_)
        panel_->close();
}

void PermissionDragAssistantController::start()
{
    scheduleFollow(++followGeneration_);
    const std::uint64_t generation = ++showGeneration_;
    std::weak_ptr<char> alive = lifetime_;
    for (std::size_t attempt = 0; attempt < Layout::showAttemptDelays.size(); ++attempt) {
        mainLoop_.postAfter(Layout::showAttemptDelays[attempt], [this, alive, generation, attempt] {
            if (alive.lock() && generation == showGeneration_)
                attemptShow(attempt);
        });
    }
}

void PermissionDragAssistantController::close()
{
    dismiss();
    // Copied first: onClose may end the application, and with it this controller.
    auto onClose = onClose_;
    if (onClose)
        onClose();
}

void PermissionDragAssistantController::dismiss()
{
    isDismissed_ = true;
    ++showGeneration_;
    ++followGeneration_;
    if (!panelClosed_) {
        panelClosed_ = true;
        panel_->close();
    }
}

void PermissionDragAssistantController::scheduleFollow(std::uint64_t generation)
{
    std::weak_ptr<char> alive = lifetime_;
    mainLoop_.postAfter(Layout::followInterval, [this, alive, generation] {
        if (!alive.lock() || generation != followGeneration_)
            return;
        follow();
        if (generation == followGeneration_)
            scheduleFollow(generation);
    });
}

void PermissionDragAssistantController::attemptShow(std::size_t attempt)
{
    if (isDismissed_ || panelClosed_ || panel_->isVisible())
        return;
    const auto windows = desktop_.onScreenWindows();
    const auto settings = windows ? Layout::findSettingsWindow(*windows) : std::nullopt;
    if (settings && settings->visible) {
        panel_->showAt(Layout::placeNearSettingsWindow(settings->frame,
            Layout::visibleFrameFor(settings->frame, desktop_.screenVisibleFrames())));
        return;
    }
    if (attempt + 1 != Layout::showAttemptDelays.size())
        return;
    const auto frontmost = desktop_.frontmostApplicationId();
    if (!frontmost || !Layout::isSettingsApplicationId(*frontmost))
        return;
    Rect visibleFrame = Layout::defaultVisibleFrame;
    if (fallbackVisibleFrame_) {
        visibleFrame = *fallbackVisibleFrame_;
    } else if (const auto screens = desktop_.screenVisibleFrames(); !screens.empty()) {
        visibleFrame = screens.front();
    }
    panel_->showAt(Layout::placeAtBottomCentre(visibleFrame));
}

void PermissionDragAssistantController::follow()
{
    if (panelClosed_) {
        ++followGeneration_;
        return;
    }
    // An unreadable list says nothing about the settings window: wait for the next tick
    // rather than take it for a closed one.
    const auto windows = desktop_.onScreenWindows();
    if (!windows)
        return;
    const auto settings = Layout::findSettingsWindow(*windows);
    if (!settings) {
        if (hasSeenSettingsWindow_) {
            // The user closed the settings application after having seen it.
            ++followGeneration_;
            desktop_.terminateApplication();
            return;
        }
        if (panel_->isVisible())
            panel_->hide();
        return;
    }
    hasSeenSettingsWindow_ = true;
    if (!settings->visible) {
        if (panel_->isVisible())
            panel_->hide();
        return;
    }
    if (onRefreshPermissions_)
        onRefreshPermissions_();
    if (isDismissed_)
        return;
    panel_->showAt(Layout::placeNearSettingsWindow(settings->frame, Layout::visibleFrameFor(settings->frame, desktop_.screenVisibleFrames())));
}

} // namespace orvane
