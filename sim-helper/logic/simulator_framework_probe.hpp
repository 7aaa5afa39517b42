#pragma once
// What the device runtime offers, found once at start and never changed: whether its
// libraries were loaded, one flag per capability, and the reasons for what is missing. The
// device runtime fills it (each backend probes its own platform); this module turns it into
// the "probe" answer.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "logic/helper_records.hpp"

namespace orvane::simhelper {

struct SimulatorFrameworkProbe {
    std::optional<std::string> developerDir;
    std::optional<std::string> developerDirError;
    bool coreSimLoaded = false;
    bool simKitLoaded = false;
    std::string coreSimPath;
    std::string simKitPath;
    bool hasSurfaceCapture = false;
    bool hasHidInput = false;
    bool hasHidButtons = false;
    bool hasHidRotate = false;
    bool hasAxTree = false;
    bool hasDamageCallback = false;
    bool hasH264HwEncode = false;
    bool hasPasteboardSync = false;
    std::optional<std::string> fallbackReason;
};

namespace FrameworkProbeReport {

// The directory of the core library when it was loaded, else the developer directory, else "".
std::string frameworksSummaryPath(const SimulatorFrameworkProbe& probe);
ProbeResult probeResponse(const SimulatorFrameworkProbe& probe, std::optional<std::int64_t> id);
// The reasons joined with "; ", or nothing when there are none.
std::optional<std::string> joinedReasons(const std::vector<std::string>& reasons);

} // namespace FrameworkProbeReport

} // namespace orvane::simhelper
