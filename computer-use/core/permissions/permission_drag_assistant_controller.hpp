#pragma once
// The drag assistant: a small floating panel that follows the settings application's window
// and shows the tile the user drags into its permission list. After start() it tries to show
// itself at fixed delays, and every followInterval it looks for the settings window again:
// hidden while that window is absent or covered, placed inside its bottom-right corner while
// it is visible, and the application ends when the window goes away after having been seen.
// Main thread only: every callback runs on the main loop it was given.

#include "platform/geometry.hpp"
#include "platform/main_loop.hpp"
#include "platform/window_server.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

// The panel as the window toolkit draws it.
class PermissionDragAssistantPanel {
public:
    virtual ~PermissionDragAssistantPanel() = default;

    virtual bool isVisible() const = 0;
    // Moves the panel to `frame`, shows it if hidden and brings it to the front.
    virtual void showAt(const Rect& frame) = 0;
    virtual void hide() = 0;
    // Closes the panel for good.
    virtual void close() = 0;
};

// What the assistant reads of the desktop and the one thing it does to the application.
class PermissionDragAssistantDesktop {
public:
    virtual ~PermissionDragAssistantDesktop() = default;

    // On-screen windows, desktop elements excluded, front to back; absent when unreadable.
    virtual std::optional<std::vector<WindowServerEntry>> onScreenWindows() = 0;
    // The visible frames (work areas) of the screens, the main screen first.
    virtual std::vector<Rect> screenVisibleFrames() = 0;
    // The id of the frontmost application (its desktop id on Linux); absent when unknown.
    virtual std::optional<std::string> frontmostApplicationId() = 0;
    virtual void terminateApplication() = 0;
};

class PermissionDragAssistantController {
public:
    // `fallbackVisibleFrame`: the visible frame of the onboarding window's screen.
    PermissionDragAssistantController(MainLoop& mainLoop, PermissionDragAssistantDesktop& desktop,
        std::unique_ptr<PermissionDragAssistantPanel> panel, std::optional<Rect> fallbackVisibleFrame,
        std::function<void()> onRefreshPermissions, std::function<void()> onClose);
    ~PermissionDragAssistantController();
    PermissionDragAssistantController(const PermissionDragAssistantController&) = delete;
    PermissionDragAssistantController& operator=(const PermissionDragAssistantController&) = delete;

    // Starts following the settings window and schedules the show attempts (cancelling any
    // attempts still pending).
    void start();
    // The close button: dismisses the assistant, then runs onClose.
    void close();
    // Marks the assistant dismissed, cancels the show attempts, stops following and closes
    // the panel. Does not run onClose.
    void dismiss();

    bool isDismissed() const { return isDismissed_; }
    bool hasSeenSettingsWindow() const { return hasSeenSettingsWindow_; }

private:
    void scheduleFollow(std::uint64_t generation);
    void attemptShow(std::size_t attempt);
    void follow();

    MainLoop& mainLoop_;
    PermissionDragAssistantDesktop& desktop_;
    std::unique_ptr<PermissionDragAssistantPanel> panel_;
    std::optional<Rect> fallbackVisibleFrame_;
    std::function<void()> onRefreshPermissions_;
    std::function<void()> onClose_;
    bool hasSeenSettingsWindow_ = false;
    bool isDismissed_ = false;
    bool panelClosed_ = false;
    // Delayed work carries the generation it was scheduled under and does nothing once the
    // generation moved on: that is how show attempts are cancelled and the follow timer stops.
    std::uint64_t showGeneration_ = 0;
    std::uint64_t followGeneration_ = 0;
    // Delayed work holds this weakly, so work that fires after the controller is gone is a no-op.
    std::shared_ptr<char> lifetime_ = std::make_shared<char>();
};

} // namespace orvane
