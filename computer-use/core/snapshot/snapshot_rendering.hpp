#pragma once
// The text and JSON forms of a snapshot: the tree text's header and footer lines around the
// rendered tree, and the answer object of "getAppState" and "observe". Pure functions.

#include "core/snapshot/snapshot.hpp"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace orvane::SnapshotRendering {

// `treeLines` are the renderer's lines (indented with tabs) followed by the recognised-text
// lines; `focusedLine` is the focused element's line without indentation, when found.
std::string treeText(const AppDescriptor& app, const std::string& windowTitle, const std::vector<std::string>& treeLines,
    const std::optional<std::string>& focusedLine);

// `appIsActive`: whether the snapshot's application is the active one now.
nlohmann::json renderSnapshot(const Snapshot& snapshot, bool appIsActive);
// The answer's "snapshot" object alone.
nlohmann::json snapshotJSON(const Snapshot& snapshot, bool appIsActive);
// One record of the answer's "elements".
nlohmann::json elementJSON(const ElementRecord& record);

// Rounds to the nearest integer, halves away from zero.
std::int64_t roundedCoordinate(double value);

} // namespace orvane::SnapshotRendering
