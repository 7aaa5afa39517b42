#pragma once
// AppInventory lists the running applications as AppDescriptors, resolves an app query (a
// name, a bundle id, "pid:<n>" or "system") to one of them, and applies the two safety rules
// before anything touches an application: the credential blocklist (never observed or
// controlled) and self-control protection (the provider's own host may be observed but never
// controlled). Stateless apart from the workspace it asks, so safe on any thread as the
// workspace is: "listApps" uses it without the provider lock, everything else under it.

#include "core/apps/app_descriptor.hpp"
#include "platform/application_lifecycle.hpp"
#include "platform/workspace.hpp"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

class AppInventory {
public:
    AppInventory(Workspace& workspace, std::int32_t selfPid) : workspace_(workspace), selfPid_(selfPid) {}

    std::vector<AppDescriptor> listApps();
    std::optional<AppDescriptor> appByPid(std::int32_t pid);
    // Throws ProviderError: "invalid_argument", "app_not_found" or "app_blocked".
    AppDescriptor resolveApp(std::string_view query);

    bool isBlockedAppDescriptor(const AppDescriptor& app) const;
    void rejectBlockedApp(const AppDescriptor& app) const;
    bool isBlockedPid(std::int32_t pid);
    bool isSelfAppDescriptor(const AppDescriptor& app) const;
    void rejectSelfControl(const AppDescriptor& app) const;
    // Whether the installed application is refused before launching: a blocked or the
    // provider's own application by its display name, file name, id or declared names.
    bool isBlockedApplication(const ApplicationFile& file) const;
    // Whether one of the paths naming the program a launch runs is a blocked application's
    // or the provider's own, by its file name.
    bool isBlockedProgram(const std::vector<std::string>& programPaths) const;
    // Whether a name given for launching names a blocked application or the provider's own.
    static bool isRefusedLaunchName(std::string_view name);

    // The answer of "listApps".
    nlohmann::json listAppsAnswer();

private:
    Workspace& workspace_;
    std::int32_t selfPid_;
};

} // namespace orvane
