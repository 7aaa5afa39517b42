#include "core/snapshot/snapshot_rendering.hpp"

#include "core/snapshot/snapshot_render_heuristics.hpp"
#include "core/snapshot/tree_renderer.hpp"

#include <cmath>

namespace orvane::SnapshotRendering {

std::string treeText(const AppDescriptor& app, const std::string& windowTitle, const std::vector<std::string>& treeLines,
    const std::optional<std::string>& focusedLine)
{
    std::string appLabel;
    if (app.bundleId) {
        appLabel = *app.bundleId;
    } else {
        appLabel = app.name;
        for (auto& c : appLabel) {
            if (c == ' ')
                c = '_';
        }
    }
    std::string text = "App=" + appLabel + " (pid " + std::to_string(app.pid) + ")\n";
    text += "Window: \"" + SnapshotRenderHeuristics::sanitize(windowTitle) + "\", App: " + SnapshotRenderHeuristics::sanitize(app.name)
        + ".\n\n";
    for (const auto& line : treeLines)
        text += line + "\n";
    text += "\n";
    text += focusedLine ? "The focused UI element is " + *focusedLine + "." : "No UI element is currently focused.";
    return text;
}

std::int64_t roundedCoordinate(double value)
{
    return static_cast<std::int64_t>(std::round(value));
}

nlohmann::json elementJSON(const ElementRecord& record)
{
    nlohmann::json element = {
        {"index", record.index},
        {"role", record.role},
        {"name", record.name},
        {"actions", record.actions},
        {"source", record.source},
    };
    if (record.value)
        element["value"] = *record.value;
    if (!record.traits.empty())
        element["traits"] = record.traits;
    if (record.confidence)
        element["confidence"] = *record.confidence;
    if (record.localFrame) {
        element["x"] = record.localFrame->origin.x;
        element["y"] = record.localFrame->origin.y;
        element["w"] = record.localFrame->size.width;
        element["h"] = record.localFrame->size.height;
    }
    return element;
}

namespace {

nlohmann::json screenshotStatusJSON(const Snapshot& snapshot)
{
    const nlohmann::json metadata = {{"engine", snapshot.screenshotEngine.value_or("unknown")}, {"windowId", snapshot.windowId}};
    switch (snapshot.screenshotStatus.state) {
    case ScreenshotStatus::State::captured:
        return {{"state", "captured"}, {"metadata", metadata}};
    case ScreenshotStatus::State::skipped:
        return {{"state", "skipped"}, {"reason", "no_screenshot_flag"}};
    case ScreenshotStatus::State::failed:
        break;
    }
    return {{"state", "failed"}, {"code", "screenshot_failed"}, {"message", snapshot.screenshotStatus.message}, {"metadata", metadata}};
}

// A tree read only in part is truncated, whatever the limits: elements that did not answer (their
// application ended or hung mid-read) are counted under "unreadElements", present only then.
nlohmann::json truncationJSON(const Snapshot& snapshot)
{
    nlohmann::json truncation = {{"truncated", snapshot.truncated || snapshot.unreadElements > 0}, {"maxNodes", TreeRenderer::maxNodes},
        {"maxDepth", TreeRenderer::maxDepth}, {"maxDepthReached", snapshot.maxDepthReached}};
    if (snapshot.unreadElements > 0)
        truncation["unreadElements"] = snapshot.unreadElements;
    return truncation;
}

} // namespace

nlohmann::json snapshotJSON(const Snapshot& snapshot, bool appIsActive)
{
    const nlohmann::json focused = snapshot.focusedElementId ? nlohmann::json(*snapshot.focusedElementId) : nlohmann::json(nullptr);
    const Rect& bounds = snapshot.windowBounds;
    nlohmann::json window = {
        {"id", snapshot.windowId},
        {"title", snapshot.windowTitle},
        {"x", roundedCoordinate(bounds.origin.x)},
        {"y", roundedCoordinate(bounds.origin.y)},
        {"width", roundedCoordinate(bounds.size.width)},
        {"height", roundedCoordinate(bounds.size.height)},
        {"isMinimized", false},
        {"isStaged", snapshot.isStaged},
        {"isOffscreen", false},
        {"screenIndex", snapshot.screenIndex ? nlohmann::json(*snapshot.screenIndex) : nlohmann::json(nullptr)},
        {"platform", {{"layer", snapshot.windowLayer}}},
    };
    return {
        {"id", snapshot.id},
        {"app",
            {{"name", snapshot.app.name},
                {"bundleId", snapshot.app.bundleId ? nlohmann::json(*snapshot.app.bundleId) : nlohmann::json(nullptr)},
                {"pid", snapshot.app.pid}, {"active", appIsActive}}},
        {"window", window},
        {"coordinateSpace", "window"},
        {"treeText", snapshot.treeText},
        {"elementCount", snapshot.elements.size()},
        {"focusedElementId", focused},
        {"focusedIndex", focused},
        {"truncation", truncationJSON(snapshot)},
    };
}

nlohmann::json renderSnapshot(const Snapshot& snapshot, bool appIsActive)
{
    nlohmann::json elements = nlohmann::json::array();
    for (const auto& [index, record] : snapshot.elements)
        elements.push_back(elementJSON(*record));

    nlohmann::json answer = {
        {"snapshot", snapshotJSON(snapshot, appIsActive)},
        {"elements", elements},
        {"screenshotStatus", screenshotStatusJSON(snapshot)},
    };
    if (snapshot.screenshot) {
        answer["screenshot"] = {{"data", snapshot.screenshot->data}, {"format", "png"}, {"width", snapshot.screenshot->width},
            {"height", snapshot.screenshot->height}, {"scale", snapshot.screenshot->scale}};
        if (snapshot.screenshot->marked)
            answer["screenshot"]["marked"] = true;
    } else {
        answer["screenshot"] = nullptr;
    }
    if (snapshot.perception)
        answer["perception"] = snapshot.perception->summaryJSON();
    return answer;
}

} // namespace orvane::SnapshotRendering
