#pragma once
// The provider's command line: which mode the first argument selects, with the usage
// messages and exit codes of refusals. Pure: the token file is read through a callback.

#include "core/permissions/permission_kind.hpp"

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace orvane::CommandLine {

struct AgentMode {
    std::string socketPath;
    std::string token;
};
struct PermissionWindowMode {
    std::optional<PermissionKind> initialPermission;
};
struct PermissionStatusMode {};
struct PermissionStatusFileMode {
    std::string path;
};
// Refuse to start: write `message` to standard error and exit with `exitCode`.
struct Refusal {
    std::string message;
    int exitCode;
};

using Mode = std::variant<AgentMode, PermissionWindowMode, PermissionStatusMode, PermissionStatusFileMode, Refusal>;

// Reads a whole file as text; absent when it cannot be read.
using FileReader = std::function<std::optional<std::string>(const std::string& path)>;

// `arguments` excludes the program path.
Mode parse(const std::vector<std::string>& arguments, const FileReader& readFile);

std::optional<PermissionKind> permissionKindArgument(const std::string& argument);

} // namespace orvane::CommandLine
