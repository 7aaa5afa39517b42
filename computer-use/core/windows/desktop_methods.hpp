#pragma once
// The request methods that give an overview of the desktop without a snapshot: "desktopState"
// (screens, pointer, frontmost application, optional main-display screenshot), "listWindows"
// (one application's windows with geometry and state), the two window capture methods
// "captureWindowJpeg" and "captureWindowPng", and the two window methods "raiseWindow" (raise
// a window of an application by title, without activating the application) and
// "restoreWindow" (bring the application and its window forward through window recovery). Each is a handler function the provider
// registers; they run on the request thread under the provider lock and throw ProviderError.

#include "core/apps/app_inventory.hpp"
#include "core/protocol/desktop_services.hpp"
#include "core/protocol/json_value.hpp"

#include <nlohmann/json.hpp>
#include <string>

namespace orvane::DesktopMethods {

// Names the platform the provider really runs on ("linux", "x11").
struct PlatformIdentity {
    std::string platform;
    std::string displayServer;
};

nlohmann::json desktopState(const DesktopServices& services, AppInventory& apps, const PlatformIdentity& identity, const JSONParams& params);
nlohmann::json listWindows(const DesktopServices& services, AppInventory& apps, const JSONParams& params);
nlohmann::json captureWindowJpeg(const DesktopServices& services, AppInventory& apps, const JSONParams& params);
nlohmann::json captureWindowPng(const DesktopServices& services, AppInventory& apps, const JSONParams& params);
// "zoom": a region of the window "windowId" at the capture's full resolution, scaled up by
// "scale", as PNG (WindowZoom).
nlohmann::json zoomWindow(const DesktopServices& services, AppInventory& apps, const JSONParams& params);
nlohmann::json raiseWindow(const DesktopServices& services, AppInventory& apps, const JSONParams& params);
nlohmann::json restoreWindow(const DesktopServices& services, AppInventory& apps, const JSONParams& params);

} // namespace orvane::DesktopMethods
