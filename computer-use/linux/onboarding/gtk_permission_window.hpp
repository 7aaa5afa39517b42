#pragma once
// The permission onboarding window on GTK 3: a 300 × 315 window titled "Enable Orvane
// Computer Use" that draws the view states (spinner, cards with "Allow", "Done"), creates the
// drag assistant panels, and does what granting a permission means on Linux. Its buttons and
// its close box call the controller set with setController(). Main thread only.

#include "core/permissions/permission_window_controller.hpp"
#include "platform/main_loop.hpp"

#include <gtk/gtk.h>
#include <string>

namespace orvane {

class GtkPermissionWindow final : public PermissionWindowShell {
public:
    GtkPermissionWindow(MainLoop& mainLoop, std::string providerExecutablePath);
    ~GtkPermissionWindow() override;
    GtkPermissionWindow(const GtkPermissionWindow&) = delete;
    GtkPermissionWindow& operator=(const GtkPermissionWindow&) = delete;

    void setController(PermissionWindowController* controller) { controller_ = controller; }

    void showWindow() override;
    void closeWindow() override;
    void renderView(const PermissionViewState& state) override;
    // Accessibility: toolkit accessibility switched on and GNOME Settings' accessibility panel
    // opened where installed. Screenshots: an explanation of what makes them work.
    void openSettingsPage(PermissionKind kind) override;
    std::unique_ptr<PermissionDragAssistantPanel> createDragAssistantPanel(PermissionKind kind, std::function<void()> onCloseButton) override;
    std::optional<Rect> windowScreenVisibleFrame() override;
    void terminateApplication() override;

private:
    GtkWidget* buildCard(const PermissionCard& card);
    void explainScreenshots();

    static gboolean deleted(GtkWidget* window, GdkEvent* event, gpointer self);
    static void activeChanged(GObject* window, GParamSpec* property, gpointer self);

    MainLoop& mainLoop_;
    std::string providerExecutablePath_;
    PermissionWindowController* controller_ = nullptr;
    GtkWidget* window_ = nullptr;
    // The vertical stack rebuilt for every view state.
    GtkWidget* content_ = nullptr;
};

} // namespace orvane
