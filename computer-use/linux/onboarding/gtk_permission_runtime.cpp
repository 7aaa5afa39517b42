#include "linux/onboarding/gtk_permission_runtime.hpp"

#include "core/support/gated_work_queue.hpp"
#include "core/permissions/permission_window_controller.hpp"
#include "linux/runtime/glib_main_loop.hpp"
#include "linux/onboarding/gtk_drag_assistant_desktop.hpp"
#include "linux/onboarding/gtk_permission_palette.hpp"
#include "linux/onboarding/gtk_permission_window.hpp"
#include "linux/apps/linux_workspace.hpp"
// The X11 headers last: Xlib's macros (None, Bool, Status) break headers included after them.
#include "linux/x11/ewmh_window_server.hpp"
#include "linux/x11/x11_connection.hpp"

#include <gtk/gtk.h>

namespace orvane {

int runPermissionCheck(std::optional<PermissionKind> initialPermission, const PermissionRuntimeHooks& hooks)
{
    // The assistant reads the X window list: the window must live on the same X display.
    gdk_set_allowed_backends("x11");
    if (!gtk_init_check(nullptr, nullptr)) {
        hooks.writeDiagnostic("orvane-computer-use-macos: cannot open the X display; the permission window needs one\n");
        return 1;
    }
    GtkPermissionPalette::install();

    GLibMainLoop mainLoop;
    const auto x11 = X11Connection::open();
    std::optional<EwmhWindowServer> windowServer;
    if (x11)
        windowServer.emplace(*x11);
    LinuxWorkspace workspace;
    GtkDragAssistantDesktop desktop(windowServer ? &*windowServer : nullptr, &workspace, mainLoop);
    GtkPermissionWindow window(mainLoop, hooks.providerExecutablePath);

    // One check at a time on a worker of its own; results are handled on the main loop. The
    // coordinator never has more than one check in flight, so the one-slot queue always takes
    // it. The queue is declared after the coordinator: on the way out it goes first, waiting
    // for a running check (bounded by the settle budgets) that still refers to the coordinator.
    GatedWorkQueue* checks = nullptr;
    PermissionWindowController* controllerForResults = nullptr;
    PermissionStatusRefreshCoordinator refresh([&checks](std::function<void()> work) { (void)checks->submit(std::move(work)); },
        [&mainLoop](std::function<void()> work) { mainLoop.post(std::move(work)); }, hooks.probe,
        [&controllerForResults](PermissionStatusSnapshot snapshot) {
        if (controllerForResults)
            controllerForResults->applyPermissionStatus(snapshot);
    });
    GatedWorkQueue worker(1, 1);
    checks = &worker;
    PermissionWindowController controller(initialPermission, window, desktop, mainLoop, [&refresh] { refresh.refresh(); });
    controllerForResults = &controller;
    window.setController(&controller);

    mainLoop.post([&controller] { controller.start(); });
    mainLoop.run();
    return 0;
}

} // namespace orvane
