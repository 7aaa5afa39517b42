#pragma once
// CredentialBlocklist: the password managers, authenticators and credential agents the
// provider never observes, controls, launches or captures, recognised by bundle id or by
// application name (with paths, ".app"/".exe" and version suffixes tolerated). Constants and
// pure functions; safe on any thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::CredentialBlocklist {

extern const std::vector<std::string_view> blockedBundleIds;
extern const std::vector<std::string_view> blockedAppNames;

bool isBlockedBundleId(const std::optional<std::string>& bundleId);
bool isBlockedAppName(const std::optional<std::string>& name);
bool isBlocked(const std::optional<std::string>& bundleId, const std::vector<std::optional<std::string>>& names);
std::string normalizeAppBasename(std::string_view text);
std::string stripVersionSuffix(std::string_view text);

} // namespace orvane::CredentialBlocklist
