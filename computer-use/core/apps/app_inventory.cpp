#include "core/apps/app_inventory.hpp"

#include "core/apps/credential_blocklist.hpp"
#include "core/protocol/parameter_readers.hpp"
#include "core/protocol/provider_constants.hpp"
#include "core/protocol/provider_error.hpp"
#include "core/support/text_trimming.hpp"
#include "core/support/unicode_case.hpp"

#include <algorithm>
#include <charconv>
#include <set>

namespace orvane {

namespace {

using TextTrimming::trimmedWhitespaceAndNewlines;

std::optional<std::string> lastPathComponent(const std::optional<std::string>& path)
{
    if (!path)
        return std::nullopt;
    std::string_view text = *path;
    while (text.size() > 1 && text.back() == '/')
        text.remove_suffix(1);
    const auto slash = text.find_last_of('/');
    auto component = std::string(slash == std::string_view::npos ? text : text.substr(slash + 1));
    if (component.empty())
        return std::nullopt;
    return component;
}

// The trimmed localized name, else the executable's file name; absent when both are empty.
std::optional<std::string> displayNameOf(const RunningApplication& app)
{
    auto name = trimmedWhitespaceAndNewlines(app.localizedName.value_or(""));
    if (!name.empty())
        return name;
    return lastPathComponent(app.executablePath);
}

AppDescriptor descriptorOf(const RunningApplication& app, std::string name)
{
    return AppDescriptor{std::move(name), app.bundleIdentifier, app.pid, app};
}

bool isSelfBundleId(const std::optional<std::string>& bundleId)
{
    if (!bundleId)
        return false;
    const auto trimmed = trimmedWhitespaceAndNewlines(*bundleId);
    if (trimmed.empty())
        return false;
    const auto lowered = UnicodeCase::lowercased(trimmed);
    const auto& selfIds = ProviderConstants::selfBundleIds;
    return std::find(selfIds.begin(), selfIds.end(), lowered) != selfIds.end() || lowered.starts_with("com.mirendal.orvane.");
}

bool isSelfName(const std::optional<std::string>& name)
{
    if (!name)
        return false;
    const auto base = CredentialBlocklist::normalizeAppBasename(*name);
    const auto& selfNames = ProviderConstants::selfAppNames;
    return !base.empty() && std::find(selfNames.begin(), selfNames.end(), base) != selfNames.end();
}

std::string labelOf(const AppDescriptor& app)
{
    return app.bundleId ? *app.bundleId : app.name;
}

// "pid:<n>" with n a decimal 32-bit integer above 0.
std::optional<std::int32_t> pidQuery(std::string_view query)
{
    if (!query.starts_with("pid:"))
        return std::nullopt;
    auto digits = query.substr(4);
    if (!digits.empty() && digits.front() == '+')
        digits.remove_prefix(1);
    std::int32_t pid = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || pid <= 0)
        return std::nullopt;
    return pid;
}

} // namespace

std::vector<AppDescriptor> AppInventory::listApps()
{
    std::vector<AppDescriptor> apps;
    std::set<std::int32_t> seen;
    for (const auto& app : workspace_.runningApplications()) {
        if (app.isTerminated || app.activationPolicy != ActivationPolicy::regular)
            continue;
        if (app.pid <= 0 || !workspace_.processExists(app.pid) || !seen.insert(app.pid).second)
            continue;
        auto name = displayNameOf(app);
        if (!name)
            continue;
        apps.push_back(descriptorOf(app, std::move(*name)));
    }
    std::stable_sort(apps.begin(), apps.end(), [](const AppDescriptor& left, const AppDescriptor& right) {
        if (left.app.isActive != right.app.isActive)
            return left.app.isActive;
        return UnicodeCase::compareIgnoringCase(left.name, right.name) < 0;
    });
    return apps;
}

std::optional<AppDescriptor> AppInventory::appByPid(std::int32_t pid)
{
    auto app = workspace_.applicationWithProcessIdentifier(pid);
    if (!app || app->isTerminated)
        return std::nullopt;
    auto name = displayNameOf(*app);
    return descriptorOf(*app, name ? *name : "pid:" + std::to_string(pid));
}

AppDescriptor AppInventory::resolveApp(std::string_view query)
{
    const auto trimmed = trimmedWhitespaceAndNewlines(query);
    if (trimmed.empty())
        throw ProviderError::coded("invalid_argument", "app query must not be empty");
    if (UnicodeCase::equalsIgnoringCase(trimmed, "system")) {
        for (const auto& app : listApps()) {
            if (!isBlockedAppDescriptor(app))
                return app;
        }
    }
    if (auto pid = pidQuery(trimmed)) {
        auto app = appByPid(*pid);
        if (!app)
            throw ProviderError::coded("app_not_found", "app '" + trimmed + "' not found");
        rejectBlockedApp(*app);
        return *app;
    }
    if (CredentialBlocklist::isBlockedBundleId(trimmed) || CredentialBlocklist::isBlockedAppName(trimmed))
        throw ProviderError::coded("app_blocked", "app '" + trimmed + "' is blocked for safety");
    auto apps = listApps();
    for (auto& app : apps) {
        if (UnicodeCase::equalsIgnoringCase(app.name, trimmed) || (app.bundleId && UnicodeCase::equalsIgnoringCase(*app.bundleId, trimmed))) {
            rejectBlockedApp(app);
            return std::move(app);
        }
    }
    // On Linux people name an application by its command ("gnome-calculator") as often as by
    // its display name; the executable's file name is the last resort before giving up.
    for (auto& app : apps) {
        const auto executableName = lastPathComponent(app.app.executablePath);
        if (executableName && UnicodeCase::equalsIgnoringCase(*executableName, trimmed)) {
            rejectBlockedApp(app);
            return std::move(app);
        }
    }
    throw ProviderError::coded("app_not_found", "app '" + trimmed + "' not found");
}

bool AppInventory::isBlockedAppDescriptor(const AppDescriptor& app) const
{
    const auto bundle = app.bundleId ? app.bundleId : app.app.bundleIdentifier;
    if (CredentialBlocklist::isBlocked(bundle, {app.name, app.app.localizedName, lastPathComponent(app.app.executablePath)}))
        return true;
    return CredentialBlocklist::isBlockedBundleId(app.app.bundleIdentifier);
}

void AppInventory::rejectBlockedApp(const AppDescriptor& app) const
{
    if (isBlockedAppDescriptor(app))
        throw ProviderError::coded("app_blocked", "app '" + labelOf(app) + "' is blocked for safety");
}

bool AppInventory::isBlockedPid(std::int32_t pid)
{
    if (pid <= 0)
        return false;
    if (auto app = workspace_.applicationWithProcessIdentifier(pid)) {
        if (CredentialBlocklist::isBlocked(app->bundleIdentifier, {app->localizedName, lastPathComponent(app->executablePath)}))
            return true;
    }
    auto path = workspace_.processExecutablePath(pid);
    return path && !path->empty() && CredentialBlocklist::isBlockedAppName(path);
}

bool AppInventory::isSelfAppDescriptor(const AppDescriptor& app) const
{
    return app.pid == selfPid_ || isSelfBundleId(app.bundleId) || isSelfBundleId(app.app.bundleIdentifier) || isSelfName(app.name)
        || isSelfName(app.app.localizedName) || isSelfName(lastPathComponent(app.app.executablePath));
}

void AppInventory::rejectSelfControl(const AppDescriptor& app) const
{
    if (isSelfAppDescriptor(app))
        throw ProviderError::coded("app_blocked",
            "controlling '" + labelOf(app) + "' is blocked for safety; read-only screenshots and state inspection are allowed");
}

bool AppInventory::isBlockedApplication(const ApplicationFile& file) const
{
    const auto fileName = lastPathComponent(file.path);
    if (CredentialBlocklist::isBlockedAppName(file.displayName) || isSelfName(file.displayName)
        || CredentialBlocklist::isBlockedAppName(fileName) || isSelfName(fileName))
        return true;
    if (!file.isApplicationDescription)
        return false;
    if (CredentialBlocklist::isBlockedBundleId(file.identifier) || isSelfBundleId(file.identifier))
        return true;
    return std::any_of(file.names.begin(), file.names.end(),
        [](const std::optional<std::string>& name) { return CredentialBlocklist::isBlockedAppName(name) || isSelfName(name); });
}

bool AppInventory::isBlockedProgram(const std::vector<std::string>& programPaths) const
{
    return std::any_of(programPaths.begin(), programPaths.end(), [](const std::string& path) {
        const auto fileName = lastPathComponent(path);
        return CredentialBlocklist::isBlockedAppName(fileName) || isSelfName(fileName);
    });
}

bool AppInventory::isRefusedLaunchName(std::string_view name)
{
    const std::string text(name);
    return CredentialBlocklist::isBlockedBundleId(text) || CredentialBlocklist::isBlockedAppName(text) || isSelfBundleId(text)
        || isSelfName(text);
}

nlohmann::json AppInventory::listAppsAnswer()
{
    auto apps = nlohmann::json::array();
    for (const auto& app : listApps()) {
        apps.push_back({{"name", app.name}, {"bundleId", jsonNullable(app.bundleId)}, {"pid", app.pid}, {"isRunning", true},
            {"lastUsedAt", nullptr}, {"useCount", nullptr}});
    }
    return {{"apps", apps}};
}

} // namespace orvane
