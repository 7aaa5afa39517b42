#include "core/observation/window_only_snapshot.hpp"

#include "core/windows/missing_window_diagnosis.hpp"
#include "core/snapshot/snapshot_render_heuristics.hpp"
#include "core/snapshot/snapshot_rendering.hpp"
#include "core/snapshot/snapshot_token.hpp"
#include "core/support/text_trimming.hpp"

#include <algorithm>

namespace orvane::WindowOnlySnapshot {

namespace {

constexpr std::int64_t windowIndex = 0;

SnapshotRenderNode windowNode(const std::string& title)
{
    SnapshotRenderNode node;
    node.role = "AXWindow";
    node.roleDescription = "standard window";
    node.title = title;
    return node;
}

std::string windowTitle(const WindowCapture& capture, const AppDescriptor& app)
{
    if (capture.title && !TextTrimming::trimmedWhitespaceAndNewlines(*capture.title).empty())
        return *capture.title;
    return app.name;
}

} // namespace

SnapshotBuilder::RenderedWindow renderedWindow(const std::string& title, const Rect& coordinateBounds)
{
    const auto node = windowNode(title);
    auto record = std::make_shared<ElementRecord>();
    record->index = windowIndex;
    record->role = SnapshotRenderHeuristics::roleText(node);
    record->name = title;
    record->localFrame = Rect{{0, 0}, coordinateBounds.size};
    record->signature = SnapshotToken::computeSignature(record->role, title, {});
    record->source = windowRecordSource;
    SnapshotBuilder::RenderedWindow window;
    window.lines = {SnapshotRenderHeuristics::line(windowIndex, node)};
    window.records.emplace(windowIndex, std::move(record));
    window.title = title;
    window.coordinateBounds = coordinateBounds;
    return window;
}

Snapshot build(const DesktopServices& services, VisionPerception::Runner* perception, const AppDescriptor& app,
    const SnapshotBuilder::SnapshotRequest& request)
{
    auto& windowServer = *services.windowServer;
    const auto candidates = WindowCapture::candidates(windowServer, *services.accessibility, app.pid);
    const bool hasNormalWindow
        = std::any_of(candidates.begin(), candidates.end(), [](const WindowCandidate& candidate) { return candidate.layer == 0; });
    if (!hasNormalWindow)
        throw MissingWindowDiagnoses::noOnScreenWindow(app.name);
    const auto diagnosis = MissingWindowDiagnoses::classify(candidates, windowServer.isScreenLocked(), true);
    if (diagnosis == MissingWindowDiagnosis::screenLocked || diagnosis == MissingWindowDiagnosis::staged)
        throw MissingWindowDiagnoses::errorFor(diagnosis, app.name, request.restoreWindow, 0, services.desktopWording());

    const auto choice = SnapshotBuilder::chooseCaptureWindow(services, app, request, app.name);
    if (!choice.capture)
        throw MissingWindowDiagnoses::noOnScreenWindow(app.name);
    const auto& capture = *choice.capture;
    auto snapshot = SnapshotBuilder::completeSnapshot(services, perception, app, request, capture, choice.screenRecordingGranted,
        renderedWindow(windowTitle(capture, app), capture.bounds));
    snapshot.withoutAccessibility = true;
    return snapshot;
}

std::string treeTextWithoutRecognisedText(const Snapshot& snapshot)
{
    return SnapshotRendering::treeText(snapshot.app, snapshot.windowTitle,
        renderedWindow(snapshot.windowTitle, snapshot.windowBounds).lines, std::nullopt);
}

} // namespace orvane::WindowOnlySnapshot
