#pragma once
// The two one-shot permission report modes of the provider's command line, and the settled
// permission checks the rest of the provider waits on.

#include "core/permissions/permission_status_snapshot.hpp"
#include "platform/permissions.hpp"

#include <optional>
#include <string>

namespace orvane::PermissionReport {

bool accessibilityTrustedSettled(Permissions& permissions);
bool screenCaptureTrustedSettled(Permissions& permissions);
// Both settled checks, concurrently: at most about the longer of the two budgets.
PermissionStatusSnapshot permissionStatusSnapshotSettled(Permissions& permissions);

// "--permission-status": the report line on standard output. Returns the exit status.
int printPermissionStatus(Permissions& permissions);
// "--permission-status-file": the report written atomically to `path`. Returns the exit status.
int writePermissionStatus(Permissions& permissions, const std::string& path);

// Replaces `path` with `contents` through a temporary file in the same folder and a rename,
// so readers see the old file or the new one, never a part. The error text when it fails.
std::optional<std::string> writeFileAtomically(const std::string& path, const std::string& contents);

} // namespace orvane::PermissionReport
