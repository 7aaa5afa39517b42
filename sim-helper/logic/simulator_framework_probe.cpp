#include "logic/simulator_framework_probe.hpp"

namespace orvane::simhelper {

std::string FrameworkProbeReport::frameworksSummaryPath(const SimulatorFrameworkProbe& probe)
{
    if (!probe.coreSimPath.empty()) {
        const auto slash = probe.coreSimPath.find_last_of('/');
        if (slash == std::string::npos)
            return "";
        return slash == 0 ? "/" : probe.coreSimPath.substr(0, slash);
    }
    return probe.developerDir.value_or("");
}

ProbeResult FrameworkProbeReport::probeResponse(const SimulatorFrameworkProbe& probe, std::optional<std::int64_t> id)
{
    ProbeResult result;
    result.id = id;
    result.frameworksPath = frameworksSummaryPath(probe);
    result.coreSimLoaded = probe.coreSimLoaded;
    result.simKitLoaded = probe.simKitLoaded;
    result.capabilities = {probe.hasSurfaceCapture, probe.hasHidInput, probe.hasHidButtons, probe.hasHidRotate, probe.hasAxTree,
        probe.hasDamageCallback, probe.hasH264HwEncode, probe.hasPasteboardSync};
    result.fallbackReason = probe.fallbackReason;
    return result;
}

std::optional<std::string> FrameworkProbeReport::joinedReasons(const std::vector<std::string>& reasons)
{
    if (reasons.empty())
        return std::nullopt;
    std::string joined;
    for (const auto& reason : reasons) {
        if (!joined.empty())
            joined += "; ";
        joined += reason;
    }
    return joined;
}

} // namespace orvane::simhelper
