#pragma once
// The request methods that change which applications run and which one is in front:
// "launchApp" and "openApp" (start an installed application, optionally with one web URL),
// "bringToFront" (activate an application and raise one of its windows) and "killApp" (ask
// an application to quit, optionally forcing it). Each answers with a small result merged
// with a delivery outcome that says whether the effect was confirmed. Blocked applications
// and the provider's own are never launched, raised or terminated; a launch judges both what it
// was asked for and what it would run (links followed, a desktop entry's program found), and
// one with nothing it could run fails at once.
//
// Also the resolution of an application name to an installed application
// (resolveApplicationURL) and openBundle, which window recovery uses to open an application
// by its id. Handlers run on the request thread under the provider lock; every wait is
// bounded and measured on the injected clock.

#include "core/apps/app_inventory.hpp"
#include "core/protocol/desktop_services.hpp"
#include "core/protocol/json_value.hpp"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::AppLifecycleMethods {

inline constexpr double launchTimeoutSeconds = 15.0;
// After a polite quit the process is given this long to end, looked at this often.
inline constexpr double terminationGraceSeconds = 1.5;
inline constexpr double terminationPollIntervalSeconds = 0.05;
// After a forced termination, this long more.
inline constexpr double forcedTerminationWaitSeconds = 0.5;

nlohmann::json launchApp(const DesktopServices& services, AppInventory& apps, const JSONParams& params, bool defaultBackground);
nlohmann::json bringToFront(const DesktopServices& services, AppInventory& apps, const JSONParams& params);
nlohmann::json killApp(const DesktopServices& services, AppInventory& apps, const JSONParams& params);

// The installed application for a name: registered id, absolute path, file name in the
// application folders, declared names (ignoring case), program on the search path, then a
// running application's own entry.
std::optional<std::string> resolveApplicationURL(ApplicationLifecycle& lifecycle, AppInventory& apps, std::string_view name);

// Opens the application registered under the id unless it already runs (then the activation
// requests bring it forward, and opening it again would start a second instance). Waits for
// the launch at most launchTimeoutSeconds; never fails.
void openBundle(const DesktopServices& services, const std::string& bundleId);

// The "url" parameter of a launch: absent when missing, not a string or blank; otherwise it
// must be an http or https URL, else "invalid_argument".
std::optional<std::string> requestedLaunchURL(const JSONParams& params);
// A URL text with an http or https scheme that parses as a URL.
bool isAllowedWebURL(std::string_view text);

} // namespace orvane::AppLifecycleMethods
