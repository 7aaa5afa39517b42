#include "core/observation/snapshot_builder.hpp"

#include "core/accessibility/accessibility_attributes.hpp"
#include "core/windows/accessibility_window_lookup.hpp"
#include "core/support/base64.hpp"
#include "core/perception/bounded_png.hpp"
#include "core/windows/display_coordinate_space.hpp"
#include "core/snapshot/element_marks.hpp"
#include "core/windows/missing_window_diagnosis.hpp"
#include "core/permissions/permission_trust_settling.hpp"
#include "core/protocol/provider_error.hpp"
#include "core/snapshot/snapshot_render_heuristics.hpp"
#include "core/snapshot/snapshot_rendering.hpp"
#include "core/snapshot/snapshot_token.hpp"
#include "core/snapshot/tree_renderer.hpp"
#include "core/apps/unresponsive_application.hpp"
#include "core/windows/window_capture.hpp"
#include "core/windows/window_image_capture.hpp"
#include "core/actions/window_only_delivery.hpp"
#include "core/observation/window_only_snapshot.hpp"
#include "core/windows/window_recovery.hpp"

#include <algorithm>
#include <cstdio>
#include <random>

namespace orvane::SnapshotBuilder {

namespace {

const std::string noImageMessage
    = "window screenshot capture returned no image; retry with --no-screenshot if accessibility state is sufficient.";

bool settles(const DesktopServices& services, int timeoutMs, const std::function<bool()>& probe)
{
    return PermissionTrustSettling::settle(
        timeoutMs, trustIntervalMs, [&](int milliseconds) { services.sleepMilliseconds(milliseconds); }, probe)
        .settled;
}

VisionPerceptionResult perceptionWithoutRegions(std::string status, std::string reason)
{
    VisionPerceptionResult result;
    result.status = std::move(status);
    result.engine = "vision";
    result.reason = std::move(reason);
    return result;
}

std::vector<Rect> accessibilityFrames(const ElementRecords& records)
{
    std::vector<Rect> frames;
    for (const auto& [index, record] : records) {
        if (record->localFrame && record->localFrame->size.width > 0 && record->localFrame->size.height > 0)
            frames.push_back(*record->localFrame);
    }
    return frames;
}

// Appends one record and one line per recognised region, numbered after the largest index.
void addRecognisedRegions(const VisionPerceptionResult& perception, ElementRecords& records, std::vector<std::string>& lines)
{
    std::int64_t next = records.empty() ? 0 : records.rbegin()->first + 1;
    for (const auto& region : perception.regions) {
        auto record = std::make_shared<ElementRecord>();
        record->index = next;
        record->role = region.role;
        record->name = region.text;
        record->localFrame = region.localFrame;
        record->signature = SnapshotToken::computeSignature(region.role, region.text, {});
        record->source = region.source;
        record->confidence = region.confidence;
        lines.push_back(std::to_string(next) + " " + region.role + " \"" + SnapshotRenderHeuristics::sanitize(region.text)
            + "\" {perception}");
        records.emplace(next, std::move(record));
        ++next;
    }
}

} // namespace

std::string newSnapshotId()
{
    // One generator per thread, seeded from the system's entropy source.
    thread_local std::mt19937_64 generator{[] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device(), device(), device(), device(), device()};
        return std::mt19937_64(seed);
    }()};
    std::uint64_t high = generator();
    std::uint64_t low = generator();
    high = (high & 0xFFFFFFFFFFFF0FFFULL) | 0x0000000000004000ULL; // version 4
    low = (low & 0x3FFFFFFFFFFFFFFFULL) | 0x8000000000000000ULL;   // RFC 4122 variant
    char text[37];
    std::snprintf(text, sizeof text, "%08X-%04X-%04X-%04X-%012llX", static_cast<unsigned>(high >> 32),
        static_cast<unsigned>((high >> 16) & 0xFFFF), static_cast<unsigned>(high & 0xFFFF), static_cast<unsigned>(low >> 48),
        static_cast<unsigned long long>(low & 0xFFFFFFFFFFFFULL));
    return text;
}

Snapshot buildSnapshot(const DesktopServices& services, VisionPerception::Runner* perception, const AppDescriptor& app,
    const SnapshotRequest& request)
{
    auto& accessibility = *services.accessibility;

    if (!settles(services, accessibilityTrustTimeoutMs, [&] { return services.permissions->accessibilityTrusted(); }))
        throw ProviderError::coded("permission_denied", services.desktopWording().accessibilityDenied);

    const auto appElement = accessibility.applicationElement(app.pid);
    if (app.needsManualAccessibilityMode()) {
        // Chromium-family browsers build their tree only when asked; a refusal leaves the tree as it is.
        (void)accessibility.setAttributeValue(appElement, "AXManualAccessibility", true);
        (void)accessibility.setAttributeValue(appElement, "AXEnhancedUserInterface", true);
    }
    traceStep(services.stepTrace, "accessibility check");

    // Nothing waits for the application from the window lookup on, so these reads describe one
    // moment; only a window that has to be recovered first (waiting for the application) starts
    // them over.
    auto reads = accessibility.beginReadScope();
    auto usableWindow = AccessibilityWindowLookup::lookupUsableWindow(accessibility, accessibility.systemWideElement(), appElement, app.pid);
    if (!usableWindow) {
        reads.reset();
        // An application that left the lookup unanswered would leave every retry unanswered too.
        UnresponsiveApplication::reject(accessibility, app);
        // An application that exports no accessibility at all has no tree to wait for.
        if (WindowOnlyDelivery::hasNoAccessibility(accessibility, app.pid))
            return WindowOnlySnapshot::build(services, perception, app, request);
        usableWindow = WindowRecovery::focusedWindow(services, appElement, app, request.restoreWindow, request.windowId);
        reads = accessibility.beginReadScope();
    }
    traceStep(services.stepTrace, "window lookup");
    const auto& workingWindow = *usableWindow;

    auto titleHint = AccessibilityAttributes::stringAttribute(accessibility, workingWindow, "AXTitle");
    if (!titleHint)
        titleHint = app.name;
    const auto choice = chooseCaptureWindow(services, app, request, *titleHint);
    const auto& capture = choice.capture;
    if (!capture)
        throw ProviderError::coded("window_not_found", "app '" + app.name + "' has no on-screen window");

    const bool windowRequested = request.windowId || request.windowIndex;
    const auto findMatch = [&] {
        return AccessibilityWindowLookup::findCaptureWindowMatch(accessibility, appElement, workingWindow, *capture, windowRequested,
            app.name);
    };
    auto found = findMatch();
    // A requested window that has just mapped may not have its accessibility window yet.
    for (int waitedMs = 0; !found && waitedMs < AccessibilityWindowLookup::lateWindowRegistrationTimeoutMs;
         waitedMs += AccessibilityWindowLookup::lateWindowRegistrationPollMs) {
        reads.reset();
        services.sleepMilliseconds(AccessibilityWindowLookup::lateWindowRegistrationPollMs);
        reads = accessibility.beginReadScope();
        found = findMatch();
    }
    if (!found)
        throw MissingWindowDiagnoses::unmatchedRequestedWindow();
    const auto matched = std::move(*found);
    traceStep(services.stepTrace, "window lookup");

    // The window's subtree is fetched before the focused element is read, so a search for that
    // element is answered from the fetch too.
    auto prefetch = TreeRenderer::prefetchWindow(accessibility, matched.window);
    traceStep(services.stepTrace, "tree prefetch");
    const auto focused = AccessibilityWindowLookup::elementAttribute(accessibility, appElement, "AXFocusedUIElement");

    TreeRenderer renderer(accessibility, matched.coordinateBounds, focused, app.isKnownBrowser());
    renderer.renderWindow(matched.window, TreeRenderer::SubtreeFetch::heldByCaller);
    // The fetch answers reads only while the window is rendered: the text recognition below can
    // take seconds, and any thread's reads meanwhile must reach the application.
    prefetch.reset();
    traceStep(services.stepTrace, "tree read");

    return completeSnapshot(services, perception, app, request, *capture, choice.screenRecordingGranted,
        RenderedWindow{renderer.lines(), renderer.records(), renderer.focusedSummary(), renderer.focusedElementId(), renderer.truncated(),
            renderer.maxDepthReached(), matched.title, matched.coordinateBounds, renderer.reader().unreadElementCount()});
}

CaptureChoice chooseCaptureWindow(const DesktopServices& services, const AppDescriptor& app, const SnapshotRequest& request,
    const std::string& titleHint)
{
    const bool wantsImage = request.includeScreenshot || request.includePerception;
    const bool screenRecordingGranted
        = wantsImage && settles(services, screenCaptureTrustTimeoutMs, [&] { return services.permissions->screenCaptureTrusted(); });
    auto capturer = screenRecordingGranted ? WindowImageCapture::boundedWindowCapturer(services) : WindowCapture::ImageCapturer{};
    // The capture is a step of its own, between the steps of the window's lookup.
    if (capturer && services.stepTrace)
        capturer = [capture = std::move(capturer), trace = services.stepTrace](const WindowCandidate& candidate) {
            trace->mark("window lookup");
            auto image = capture(candidate);
            trace->mark("screenshot");
            return image;
        };
    return {WindowCapture::resolve(WindowCapture::candidates(*services.windowServer, *services.accessibility, app.pid), titleHint,
                request.windowId, request.windowIndex, capturer),
        screenRecordingGranted};
}

Snapshot completeSnapshot(const DesktopServices& services, VisionPerception::Runner* perception, const AppDescriptor& app,
    const SnapshotRequest& request, const WindowCapture& capture, bool screenRecordingGranted, RenderedWindow window)
{
    Snapshot snapshot;
    snapshot.elements = std::move(window.records);
    auto& lines = window.lines;
    const bool hasImage = capture.image && capture.image->image;

    if (request.includePerception) {
        if (capture.isStaged) {
            snapshot.perception = perceptionWithoutRegions("unavailable", "window_staged_thumbnail");
        } else if (!screenRecordingGranted) {
            snapshot.perception = perceptionWithoutRegions("unavailable", "screen_recording_permission_required");
        } else if (!hasImage) {
            snapshot.perception = perceptionWithoutRegions("failed", "window_capture_returned_no_image");
        } else if (!perception) {
            snapshot.perception = perceptionWithoutRegions("failed", "text_recognition_unavailable");
        } else {
            snapshot.perception = perception->recognizeText(capture.image->image, window.coordinateBounds.size,
                accessibilityFrames(snapshot.elements), perceptionIoUThreshold, perceptionMinimumConfidence, perceptionMaxRegions,
                perceptionMaxImageDimension, perceptionTimeoutSeconds);
            addRecognisedRegions(*snapshot.perception, snapshot.elements, lines);
        }
        traceStep(services.stepTrace, "text recognition");
    }

    if (!request.includeScreenshot) {
        snapshot.screenshotStatus = ScreenshotStatus::skipped();
    } else {
        std::optional<BoundedPNG> png;
        const bool marking = request.markElements && hasImage && capture.bounds.size.width > 0 && capture.bounds.size.height > 0;
        if (marking) {
            const auto& image = *capture.image->image;
            const Size pixelsPerPoint{image.width / capture.bounds.size.width, image.height / capture.bounds.size.height};
            png = boundedPngData(*services.imageCodec, ElementMarks::marked(image, snapshot.elements, pixelsPerPoint));
        } else if (hasImage) {
            png = boundedPngData(*services.imageCodec, *capture.image->image);
        }
        if (png) {
            const double pointsWide = capture.bounds.size.width <= 1 ? 1 : capture.bounds.size.width;
            snapshot.screenshot = ScreenshotPayload{Base64::encode(png->data), png->width, png->height, png->width / pointsWide, marking};
            snapshot.screenshotStatus = ScreenshotStatus::captured();
        } else if (screenRecordingGranted) {
            // Also the case where recognition found no image: it runs only with the permission.
            snapshot.screenshotStatus = ScreenshotStatus::failed(noImageMessage);
        } else {
            snapshot.screenshotStatus = ScreenshotStatus::failed(services.desktopWording().screenCaptureUnavailable);
        }
        traceStep(services.stepTrace, "encode");
    }

    if (snapshot.screenshot && capture.bounds.size.width > 0 && capture.bounds.size.height > 0)
        snapshot.screenshotScale
            = Size{snapshot.screenshot->width / capture.bounds.size.width, snapshot.screenshot->height / capture.bounds.size.height};
    if (hasImage)
        snapshot.screenshotEngine = capture.image->engine;

    snapshot.id = newSnapshotId();
    snapshot.app = app;
    snapshot.windowTitle = window.title;
    snapshot.windowBounds = window.coordinateBounds;
    snapshot.windowId = capture.windowId;
    snapshot.windowLayer = capture.layer;
    snapshot.isStaged = capture.isStaged;
    snapshot.screenIndex = DisplayCoordinateSpace::screenIndex(window.coordinateBounds,
        DisplayCoordinateSpace::currentScreenDescriptors(*services.windowServer));
    snapshot.treeText = SnapshotRendering::treeText(app, window.title, lines, window.focusedSummary);
    snapshot.focusedElementId = window.focusedElementId;
    snapshot.truncated = window.truncated;
    snapshot.maxDepthReached = window.maxDepthReached;
    snapshot.unreadElements = window.unreadElements;
    return snapshot;
}

} // namespace orvane::SnapshotBuilder
