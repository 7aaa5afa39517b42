#pragma once
// AppDescriptor: one running application as snapshots, window methods and action results
// carry it, with the two classifications the snapshot builder uses. A plain value.

#include "platform/workspace.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace orvane {

struct AppDescriptor {
    std::string name;
    std::optional<std::string> bundleId;
    std::int32_t pid = 0;
    // The workspace's record of the application when the descriptor was made.
    RunningApplication app;

    // Chromium-family browsers and Electron apps build their accessibility tree only on request.
    bool needsManualAccessibilityMode() const;
    bool isKnownBrowser() const;
};

} // namespace orvane
