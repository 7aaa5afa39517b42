#include "core/windows/window_image_capture.hpp"

#include "core/protocol/blocking_async.hpp"
#include "core/apps/credential_blocklist.hpp"
#include "core/windows/display_coordinate_space.hpp"
#include "core/protocol/parameter_readers.hpp"
#include "core/permissions/permission_trust_settling.hpp"

#include <cmath>
#include <limits>
#include <set>

namespace orvane::WindowImageCapture {

namespace {

std::optional<double> mainScreenScale(const std::vector<DisplayRecord>& displays)
{
    for (const auto& display : displays) {
        if (display.isMain)
            return display.backingScaleFactor;
    }
    return std::nullopt;
}

int pixelSide(double scale, double points)
{
    const double value = std::ceil(scale * points);
    if (!std::isfinite(value) || value < 2)
        return 1;
    return value >= std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : static_cast<int>(value);
}

} // namespace

std::optional<std::vector<std::uint8_t>> captureEncoded(const DesktopServices& services, std::uint32_t windowId, const EncodeCapture& encode)
{
    const auto bounds = windowBounds(services, windowId);
    if (!bounds)
        return std::nullopt;
    std::optional<CapturedImage> image;
    try {
        image = BlockingAsync::run<std::optional<CapturedImage>>(*services.clock, BlockingAsync::captureTimeoutSeconds,
            [services, windowId, bounds = *bounds](std::stop_token stop) { return captureWindowImage(services, windowId, bounds, stop); });
    } catch (const ProviderError&) {
        return std::nullopt;
    }
    if (!image || !image->image)
        return std::nullopt;
    return encode(*image->image, *bounds);
}

namespace {

ProviderError blockedWindowError(std::uint32_t windowId)
{
    return ProviderError::coded("app_blocked", "window " + std::to_string(windowId) + " belongs to a blocked app");
}

} // namespace

PixelSize capturePixelSize(const Rect& bounds, double scale)
{
    return PixelSize{pixelSide(scale, bounds.size.width), pixelSide(scale, bounds.size.height)};
}

std::optional<CapturedImage> captureWindowImage(const DesktopServices& services, std::uint32_t windowId, const Rect& bounds,
    std::stop_token stop)
{
    const auto displays = services.windowServer->displays();
    const double scale
        = DisplayCoordinateSpace::backingScaleFactor(bounds, DisplayCoordinateSpace::screenDescriptors(displays), mainScreenScale(displays));
    const auto size = capturePixelSize(bounds, scale);
    return services.screenCapture->captureWindow(windowId, bounds, size.width, size.height, std::move(stop));
}

WindowCapture::ImageCapturer boundedWindowCapturer(const DesktopServices& services)
{
    return [services](const WindowCandidate& candidate) -> std::optional<CapturedImage> {
        try {
            return BlockingAsync::run<std::optional<CapturedImage>>(*services.clock, BlockingAsync::captureTimeoutSeconds,
                [services, windowId = candidate.windowId, bounds = candidate.bounds](std::stop_token stop) {
                return captureWindowImage(services, windowId, bounds, stop);
            });
        } catch (const ProviderError&) {
            return std::nullopt;
        }
    };
}

std::vector<std::uint32_t> blockedWindowNumbers(const DesktopServices& services, AppInventory& apps)
{
    std::set<std::int32_t> blockedPids;
    for (const auto& app : services.workspace->runningApplications()) {
        if (app.isTerminated)
            continue;
        std::optional<std::string> executableName;
        if (app.executablePath) {
            const auto slash = app.executablePath->find_last_of('/');
            executableName = slash == std::string::npos ? *app.executablePath : app.executablePath->substr(slash + 1);
        }
        if (CredentialBlocklist::isBlocked(app.bundleIdentifier, {app.localizedName, executableName}))
            blockedPids.insert(app.pid);
    }
    std::vector<std::uint32_t> excluded;
    std::map<std::int32_t, bool> pidVerdicts;
    for (const auto& entry : services.windowServer->windowList(WindowListOption::allWindows).value_or(std::vector<WindowServerEntry>{})) {
        if (!entry.number || !entry.ownerPid)
            continue;
        const auto pid = *entry.ownerPid;
        auto verdict = pidVerdicts.find(pid);
        if (verdict == pidVerdicts.end())
            verdict = pidVerdicts.emplace(pid, blockedPids.count(pid) > 0 || apps.isBlockedPid(pid)).first;
        if (verdict->second || CredentialBlocklist::isBlockedAppName(entry.ownerName))
            excluded.push_back(*entry.number);
    }
    return excluded;
}

std::optional<CapturedImage> captureMainDisplay(const DesktopServices& services, AppInventory& apps)
{
    auto excluded = blockedWindowNumbers(services, apps);
    try {
        return BlockingAsync::run<std::optional<CapturedImage>>(*services.clock, BlockingAsync::captureTimeoutSeconds,
            [capture = services.screenCapture, excluded = std::move(excluded)](std::stop_token stop) {
            return capture->captureMainDisplay(excluded, stop);
        });
    } catch (const ProviderError&) {
        return std::nullopt;
    }
}

std::optional<Rect> windowBounds(const DesktopServices& services, std::uint32_t windowId)
{
    auto entry = services.windowServer->windowEntry(windowId);
    if (!entry)
        return std::nullopt;
    return entry->bounds;
}

std::optional<std::vector<std::uint8_t>> captureJpegData(const DesktopServices& services, std::uint32_t windowId)
{
    return captureEncoded(services, windowId,
        [&](const PixelImage& image, const Rect&) { return services.imageCodec->encodeJpeg(image, jpegQuality); });
}

std::optional<std::vector<std::uint8_t>> capturePngData(const DesktopServices& services, std::uint32_t windowId)
{
    return captureEncoded(services, windowId, [&](const PixelImage& image, const Rect&) { return services.imageCodec->encodePng(image); });
}

bool screenCaptureTrustSettles(const DesktopServices& services)
{
    return PermissionTrustSettling::settle(
        screenCaptureSettleTimeoutMs, screenCaptureSettleIntervalMs,
        [&](int milliseconds) {
        services.sleepMilliseconds(milliseconds);
        },
        [&] {
        return services.permissions->screenCaptureTrusted();
    }).settled;
}

std::uint32_t validatedWindowIdForCapture(const DesktopServices& services, AppInventory& apps, const JSONParams& params)
{
    if (!screenCaptureTrustSettles(services))
        throw ProviderError::coded("permission_denied", services.desktopWording().screenCaptureDenied);
    const auto requested = requiredInteger(params, "windowId");
    if (requested < 1 || requested > std::numeric_limits<std::uint32_t>::max())
        throw ProviderError::coded("invalid_argument", "windowId must be a positive integer");
    const auto windowId = static_cast<std::uint32_t>(requested);
    const auto entry = services.windowServer->windowEntry(windowId);
    if (!entry || !entry->ownerPid)
        throw ProviderError::coded("window_not_found", "window " + std::to_string(windowId) + " not found");
    const auto pid = *entry->ownerPid;
    if (auto owner = apps.appByPid(pid))
        apps.rejectBlockedApp(*owner);
    if (entry->ownerName && CredentialBlocklist::isBlockedAppName(entry->ownerName))
        throw blockedWindowError(windowId);
    if (pid > 0) {
        auto path = services.workspace->processExecutablePath(pid);
        if (path && CredentialBlocklist::isBlockedAppName(path))
            throw blockedWindowError(windowId);
    }
    return windowId;
}

} // namespace orvane::WindowImageCapture
