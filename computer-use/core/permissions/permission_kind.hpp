#pragma once
// The two permissions the provider needs, and the application the user drags into a
// permission list to grant one.

#include <string>

namespace orvane {

enum class PermissionKind { accessibility, screenshots };

// The file the drag assistant's tile carries, as a path. On Linux the provider is a plain
// executable: Accessibility names the provider's own executable; Screenshots names the
// nearest enclosing "*.app" folder of that executable (the host application's install
// folder when the provider ships inside it), else the executable itself.
std::string dragAppURL(PermissionKind kind, const std::string& providerExecutablePath);
// The last path component of dragAppURL without its extension, or "Orvane Computer Use".
std::string dragAppName(PermissionKind kind, const std::string& providerExecutablePath);

// The nearest folder above `path` whose name has the extension "app"; empty when none.
// The walk starts at the parent folder of the normalised path and stops at "/", at an empty
// path, or when the parent no longer changes.
std::string enclosingAppBundlePath(const std::string& path);

// The name a path shows as: its last component without extension, or "Orvane Computer Use"
// when that is empty.
std::string appDisplayName(const std::string& path);

} // namespace orvane
