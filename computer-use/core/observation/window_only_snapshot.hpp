#pragma once
// WindowOnlySnapshot observes an application that exports no accessibility at all (xterm,
// GTK 2 programs without their bridge, many X programs): it is still a window, so its snapshot
// is that window as the window server reports it (title, bounds, number) as the tree's only
// line, with its screenshot and, when asked, its recognised text as the elements actions can
// target. The window record has no accessibility element, so every action reaches the
// application through foreground input (WindowOnlyDelivery).
//
// Runs on the request thread, like SnapshotBuilder, within the same bounds.

#include "core/apps/app_descriptor.hpp"
#include "core/protocol/desktop_services.hpp"
#include "core/snapshot/snapshot.hpp"
#include "core/observation/snapshot_builder.hpp"
#include "core/perception/vision_perception.hpp"

#include <string>

namespace orvane::WindowOnlySnapshot {

// The "source" of the window's record: the window server, not an accessibility tree.
inline constexpr const char* windowRecordSource = "window";

// The window's line and record (index 0, window-relative frame, no element, no actions).
SnapshotBuilder::RenderedWindow renderedWindow(const std::string& title, const Rect& coordinateBounds);

// The snapshot of the application's window. Fails like a build with "window_not_found" when it
// has no normal window, "screen_locked" when the screen is locked, and the off-screen
// ("staged") error when none of its normal windows is on screen.
Snapshot build(const DesktopServices& services, VisionPerception::Runner* perception, const AppDescriptor& app,
    const SnapshotBuilder::SnapshotRequest& request);

// The tree text of the same snapshot without its recognised-text lines: what an observation
// without recognition shows of the window.
std::string treeTextWithoutRecognisedText(const Snapshot& snapshot);

} // namespace orvane::WindowOnlySnapshot
