#pragma once
// The drag assistant panel on GTK 3: an undecorated 390 × 92 utility window kept above the
// others that never takes the focus, with a close button, the instruction and a tile that
// drags the application's file (as a file URI and as its path, copy operation). It never
// moves by itself; the assistant controller places it. Main thread only.

#include "core/permissions/permission_drag_assistant_controller.hpp"
#include "core/permissions/permission_kind.hpp"

#include <functional>
#include <gtk/gtk.h>
#include <string>

namespace orvane {

class GtkDragAssistantPanel final : public PermissionDragAssistantPanel {
public:
    GtkDragAssistantPanel(PermissionKind kind, const std::string& providerExecutablePath, std::function<void()> onCloseButton);
    ~GtkDragAssistantPanel() override;
    GtkDragAssistantPanel(const GtkDragAssistantPanel&) = delete;
    GtkDragAssistantPanel& operator=(const GtkDragAssistantPanel&) = delete;

    bool isVisible() const override;
    void showAt(const Rect& frame) override;
    void hide() override;
    void close() override;

private:
    GtkWidget* buildTile();

    std::string appPath_;
    std::string appName_;
    // Owned: destroyed by close() or the destructor, whichever comes first.
    GtkWidget* window_ = nullptr;
};

} // namespace orvane
