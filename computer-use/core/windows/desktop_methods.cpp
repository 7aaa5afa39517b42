#include "core/windows/desktop_methods.hpp"

#include "core/accessibility/accessibility_attributes.hpp"
#include "core/windows/accessibility_window_lookup.hpp"
#include "core/support/base64.hpp"
#include "core/perception/bounded_png.hpp"
#include "core/apps/credential_blocklist.hpp"
#include "core/windows/display_coordinate_space.hpp"
#include "core/windows/offscreen_window_selection.hpp"
#include "core/protocol/parameter_readers.hpp"
#include "core/permissions/permission_trust_settling.hpp"
#include "core/protocol/provider_error.hpp"
#include "core/support/text_trimming.hpp"
#include "core/support/unicode_case.hpp"
#include "core/windows/window_capture.hpp"
#include "core/windows/window_image_capture.hpp"
#include "core/windows/window_recovery.hpp"
#include "core/windows/window_zoom.hpp"

#include <cmath>

namespace orvane::DesktopMethods {

namespace {

std::int64_t rounded(double value)
{
    return std::isfinite(value) ? std::llround(value) : 0;
}

std::optional<std::string> lastPathComponent(const std::optional<std::string>& path)
{
    if (!path || path->empty())
        return std::nullopt;
    const auto slash = path->find_last_of('/');
    auto component = slash == std::string::npos ? *path : path->substr(slash + 1);
    if (component.empty())
        return std::nullopt;
    return component;
}

nlohmann::json frontmostApp(const DesktopServices& services)
{
    const auto app = services.workspace->frontmostApplication();
    if (!app || app->isTerminated)
        return nullptr;
    auto name = TextTrimming::trimmedWhitespaceAndNewlines(app->localizedName.value_or(""));
    if (name.empty())
        name = lastPathComponent(app->executablePath).value_or("");
    std::optional<std::string> processPath;
    if (app->pid > 0)
        processPath = services.workspace->processExecutablePath(app->pid);
    if (CredentialBlocklist::isBlocked(app->bundleIdentifier, {name, app->localizedName, lastPathComponent(app->executablePath), processPath}))
        return nullptr;
    const auto bundleId = app->bundleIdentifier.value_or("");
    return {{"name", name}, {"bundle_id", bundleId}, {"bundleId", bundleId}, {"pid", app->pid}, {"active", true}};
}

nlohmann::json mainDisplayScreenshot(const DesktopServices& services, AppInventory& apps)
{
    if (!WindowImageCapture::screenCaptureTrustSettles(services))
        return nullptr;
    const auto image = WindowImageCapture::captureMainDisplay(services, apps);
    if (!image || !image->image || !image->image->isValid())
        return nullptr;
    const auto png = boundedPngData(*services.imageCodec, *image->image);
    if (!png || png->data.empty())
        return nullptr;
    return Base64::encode(png->data);
}

nlohmann::json encodedCapture(const std::optional<std::vector<std::uint8_t>>& data, std::uint32_t windowId)
{
    if (!data || data->empty())
        throw ProviderError::coded("capture_failed", "failed to capture window " + std::to_string(windowId));
    return {{"data", Base64::encode(*data)}};
}

bool accessibilityTrustSettles(const DesktopServices& services)
{
    return PermissionTrustSettling::settle(
        PermissionTrustSettling::accessibilityTimeoutMs, PermissionTrustSettling::defaultIntervalMs,
        [&](int milliseconds) {
        services.sleepMilliseconds(milliseconds);
        },
        [&] {
        return services.permissions->accessibilityTrusted();
    }).settled;
}

} // namespace

nlohmann::json desktopState(const DesktopServices& services, AppInventory& apps, const PlatformIdentity& identity, const JSONParams& params)
{
    const auto displays = services.windowServer->displays();
    auto screens = nlohmann::json::array();
    for (const auto& screen : DisplayCoordinateSpace::screenDescriptors(displays)) {
        screens.push_back({{"index", screen.index}, {"x", screen.cgBounds.minX()}, {"y", screen.cgBounds.minY()},
            {"width", screen.cgBounds.size.width}, {"height", screen.cgBounds.size.height}, {"scaleFactor", screen.backingScaleFactor},
            {"isPrimary", screen.isPrimary}});
    }
    const auto cursor = services.windowServer->cursorLocation().value_or(Point{});
    const auto screenshotFlag = params.find("includeScreenshot");
    const bool includeScreenshot = screenshotFlag != params.end() && screenshotFlag->second.boolean() && *screenshotFlag->second.boolean();
    return {
        {"platform", identity.platform},
        {"displayServer", identity.displayServer},
        {"screens", screens},
        {"cursor", {{"x", cursor.x}, {"y", cursor.y}}},
        {"frontmostApp", frontmostApp(services)},
        {"screenshotPngBase64", includeScreenshot ? mainDisplayScreenshot(services, apps) : nlohmann::json(nullptr)},
    };
}

nlohmann::json listWindows(const DesktopServices& services, AppInventory& apps, const JSONParams& params)
{
    const auto app = apps.resolveApp(requiredString(params, "app"));
    std::vector<WindowCandidate> normal;
    for (auto& candidate : WindowCapture::candidates(*services.windowServer, *services.accessibility, app.pid)) {
        if (candidate.layer == 0)
            normal.push_back(std::move(candidate));
    }
    std::vector<AccessibilityWindow> accessibilityWindows;
    if (!normal.empty() && services.accessibility->isProcessTrusted())
        accessibilityWindows = WindowCapture::accessibilityWindows(*services.accessibility, app.pid);
    const auto screens = DisplayCoordinateSpace::currentScreenDescriptors(*services.windowServer);
    const nlohmann::json appSummary = {{"name", app.name}, {"bundleId", jsonNullable(app.bundleId)}, {"pid", app.pid}};
    auto windows = nlohmann::json::array();
    for (std::size_t index = 0; index < normal.size(); ++index) {
        const auto& candidate = normal[index];
        const auto screenIndex = DisplayCoordinateSpace::screenIndex(candidate.bounds, screens);
        windows.push_back({
            {"index", index},
            {"app", appSummary},
            {"id", candidate.windowId},
            {"title", candidate.title.value_or("")},
            {"x", rounded(candidate.bounds.minX())},
            {"y", rounded(candidate.bounds.minY())},
            {"width", rounded(candidate.bounds.size.width)},
            {"height", rounded(candidate.bounds.size.height)},
            {"isMinimized", OffscreenWindowSelection::isMinimized(candidate, accessibilityWindows)},
            {"isStaged", candidate.isStaged},
            {"isOffscreen", !candidate.isOnScreen},
            {"screenIndex", screenIndex ? nlohmann::json(*screenIndex) : nlohmann::json(nullptr)},
            {"isMain", nullptr},
            {"platform", {{"layer", candidate.layer}, {"alpha", candidate.alpha}}},
        });
    }
    return {
        {"app",
            {{"name", app.name}, {"bundleId", jsonNullable(app.bundleId)}, {"pid", app.pid}, {"isRunning", true}, {"lastUsedAt", nullptr},
                {"useCount", nullptr}}},
        {"windows", windows},
    };
}

nlohmann::json captureWindowJpeg(const DesktopServices& services, AppInventory& apps, const JSONParams& params)
{
    const auto windowId = WindowImageCapture::validatedWindowIdForCapture(services, apps, params);
    return encodedCapture(WindowImageCapture::captureJpegData(services, windowId), windowId);
}

nlohmann::json captureWindowPng(const DesktopServices& services, AppInventory& apps, const JSONParams& params)
{
    const auto windowId = WindowImageCapture::validatedWindowIdForCapture(services, apps, params);
    return encodedCapture(WindowImageCapture::capturePngData(services, windowId), windowId);
}

nlohmann::json zoomWindow(const DesktopServices& services, AppInventory& apps, const JSONParams& params)
{
    const auto request = WindowZoom::requestOf(params);
    const auto windowId = WindowImageCapture::validatedWindowIdForCapture(services, apps, params);
    WindowZoom::PixelSize size;
    std::optional<std::string> nothingInside;
    const auto png = WindowImageCapture::captureEncoded(services, windowId, [&](const PixelImage& image, const Rect& bounds) {
        auto crop = WindowZoom::cropped(image, bounds.size, request.region);
        if (!crop) {
            nothingInside = "the region is outside window " + std::to_string(windowId);
            return std::optional<std::vector<std::uint8_t>>();
        }
        size = WindowZoom::zoomedSize(*crop, request.scale);
        if (size.width == crop->width && size.height == crop->height)
            return services.imageCodec->encodePng(*crop);
        const auto zoomed = services.imageCodec->scaled(*crop, size.width, size.height);
        return zoomed ? services.imageCodec->encodePng(*zoomed) : std::nullopt;
    });
    if (nothingInside)
        throw ProviderError::coded("invalid_argument", *nothingInside);
    if (!png || png->empty())
        throw ProviderError::coded("capture_failed", "failed to capture window " + std::to_string(windowId));
    const Rect& region = request.region;
    return {{"data", Base64::encode(*png)}, {"format", "png"}, {"width", size.width}, {"height", size.height},
        {"region", {{"x", region.origin.x}, {"y", region.origin.y}, {"w", region.size.width}, {"h", region.size.height}}},
        {"scale", request.scale}, {"windowId", windowId}};
}

nlohmann::json raiseWindow(const DesktopServices& services, AppInventory& apps, const JSONParams& params)
{
    if (!accessibilityTrustSettles(services))
        throw ProviderError::coded("permission_denied", "Accessibility permission is off");
    const auto app = apps.resolveApp(requiredString(params, "app"));
    apps.rejectSelfControl(app);
    const auto title = UnicodeCase::lowercased(requiredString(params, "title"));
    auto& accessibility = *services.accessibility;
    const auto windows = AccessibilityWindowLookup::candidateAXWindows(accessibility, accessibility.applicationElement(app.pid), {});
    if (windows.empty())
        throw ProviderError::coded("window_not_found", app.name + " has no window");
    for (const auto& window : windows) {
        const auto windowTitle = AccessibilityAttributes::rawStringAttribute(accessibility, window, "AXTitle").value_or("");
        if (UnicodeCase::lowercased(windowTitle).find(title) == std::string::npos)
            continue;
        if (accessibility.performAction(window, "AXRaise") != AccessibilityResult::success)
            throw ProviderError::coded("accessibility_error", "AXRaise failed");
        return {{"ok", true}};
    }
    throw ProviderError::coded("window_not_found", app.name + " has no window titled \"" + title + "\"");
}

nlohmann::json restoreWindow(const DesktopServices& services, AppInventory& apps, const JSONParams& params)
{
    const auto app = apps.resolveApp(requiredString(params, "app"));
    apps.rejectSelfControl(app);
    (void)WindowRecovery::recoverWindow(services, app, std::nullopt, std::nullopt);
    return {{"ok", true}};
}

} // namespace orvane::DesktopMethods
