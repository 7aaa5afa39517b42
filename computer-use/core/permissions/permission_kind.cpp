#include "core/permissions/permission_kind.hpp"

#include <filesystem>

namespace orvane {

namespace {

const char* const fallbackAppName = "Orvane Computer Use";

} // namespace

std::string enclosingAppBundlePath(const std::string& path)
{
    if (path.empty())
        return {};
    std::filesystem::path current = std::filesystem::path(path).lexically_normal();
    if (current.has_filename() == false)
        current = current.parent_path();
    current = current.parent_path();
    while (!current.empty() && current != current.root_path()) {
        if (current.extension() == ".app")
            return current.string();
        const auto parent = current.parent_path();
        if (parent == current)
            break;
        current = parent;
    }
    return {};
}

std::string appDisplayName(const std::string& path)
{
    std::filesystem::path file(path);
    if (!file.has_filename())
        file = file.parent_path();
    const std::string name = file.stem().string();
    return name.empty() ? fallbackAppName : name;
}

std::string dragAppURL(PermissionKind kind, const std::string& providerExecutablePath)
{
    if (kind == PermissionKind::screenshots) {
        if (auto enclosing = enclosingAppBundlePath(providerExecutablePath); !enclosing.empty())
            return enclosing;
    }
    return providerExecutablePath;
}

std::string dragAppName(PermissionKind kind, const std::string& providerExecutablePath)
{
    return appDisplayName(dragAppURL(kind, providerExecutablePath));
}

} // namespace orvane
