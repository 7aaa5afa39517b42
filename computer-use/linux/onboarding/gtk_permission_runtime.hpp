#pragma once
// The permission onboarding mode of the provider on GTK 3: the window (or, for one named
// permission, the settings page and the drag assistant), background status checks whose
// results come back on the main loop, and the main loop until the window's rules end it.

#include "core/permissions/permission_kind.hpp"
#include "core/permissions/permission_status_snapshot.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

struct PermissionRuntimeHooks {
    // Both settled checks; runs on a worker thread.
    std::function<PermissionStatusSnapshot()> probe;
    std::function<void(std::string_view)> writeDiagnostic;
    // The provider's own executable, which the window's icon and the drag tile stand for.
    std::string providerExecutablePath;
};

// Returns the exit status: 0 when the application ended by its rules, 1 without a display.
int runPermissionCheck(std::optional<PermissionKind> initialPermission, const PermissionRuntimeHooks& hooks);

} // namespace orvane
