#include "linux/linux_device_runtime.hpp"

#include <dlfcn.h>

#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>

namespace orvane::simhelper {

namespace {

// The file a linked library was loaded from, found through one of its functions.
std::string libraryPathOf(const void* function)
{
    Dl_info info{};
    if (dladdr(function, &info) && info.dli_fname)
        return info.dli_fname;
    return "";
}

bool supportsRotation(Display* display, Window root)
{
    int eventBase = 0;
    int errorBase = 0;
    if (!XRRQueryExtension(display, &eventBase, &errorBase))
        return false;
    Rotation current = 0;
    const Rotation rotations = XRRRotations(display, XRRRootToScreen(display, root), &current);
    return (rotations & (RR_Rotate_90 | RR_Rotate_180 | RR_Rotate_270)) != 0;
}

} // namespace

SimulatorFrameworkProbe LinuxDeviceRuntime::probeDisplay(const std::optional<std::string>& hostDisplay)
{
    SimulatorFrameworkProbe probe;
    probe.coreSimPath = libraryPathOf(reinterpret_cast<const void*>(&XOpenDisplay));
    probe.simKitPath = libraryPathOf(reinterpret_cast<const void*>(&XTestFakeKeyEvent));
    probe.coreSimLoaded = !probe.coreSimPath.empty();
    probe.simKitLoaded = !probe.simKitPath.empty();
    std::vector<std::string> reasons;
    if (!hostDisplay || hostDisplay->empty()) {
        probe.developerDirError = "No X display to probe: DISPLAY is not set";
    } else if (!XDisplayConnection::isLocalDisplayName(*hostDisplay)) {
        probe.developerDirError = "DISPLAY is not a local X display: " + *hostDisplay;
    }
    std::unique_ptr<XDisplayConnection> connection;
    if (!probe.developerDirError) {
        connection = XDisplayConnection::open(*hostDisplay);
        if (!connection)
            probe.developerDirError = "Cannot open X display " + *hostDisplay;
    }
    if (probe.developerDirError) {
        probe.fallbackReason = probe.developerDirError;
        return probe;
    }
    probe.developerDir = *hostDisplay;
    probe.hasSurfaceCapture = true;
    if (!connection->hasExtension("MIT-SHM"))
        reasons.push_back("MIT-SHM extension unavailable");
    probe.hasHidInput = connection->hasExtension("XTEST");
    if (!probe.hasHidInput)
        reasons.push_back("XTEST extension unavailable");
    probe.hasHidButtons = probe.hasHidInput;
    probe.hasHidRotate = probe.hasHidInput && supportsRotation(connection->get(), connection->root());
    probe.hasDamageCallback = probe.hasSurfaceCapture && connection->hasExtension("DAMAGE");
    if (!probe.hasDamageCallback)
        reasons.push_back("DAMAGE extension unavailable");
    probe.hasAxTree = LinuxAccessibilityTranslator::busAddressFor(*hostDisplay).has_value();
    if (!probe.hasAxTree)
        reasons.push_back("AT-SPI accessibility bus unavailable");
    probe.hasH264HwEncode = false;
    probe.hasPasteboardSync = connection->hasExtension("XFIXES");
    probe.fallbackReason = FrameworkProbeReport::joinedReasons(reasons);
    return probe;
}

std::int64_t LinuxHostPasteboard::changeCount()
{
    auto clipboard = clipboard_();
    return clipboard ? clipboard->changeCount() : 0;
}

std::vector<std::string> LinuxHostPasteboard::types()
{
    auto clipboard = clipboard_();
    return clipboard ? clipboard->targets() : std::vector<std::string>{};
}

LinuxDeviceRuntime::LinuxDeviceRuntime(const std::optional<std::string>& hostDisplay) : hostDisplay_(hostDisplay)
{
    XDisplayConnection::installNonFatalErrorHandlers();
    probe_ = probeDisplay(hostDisplay);
}

std::shared_ptr<XClipboard> LinuxDeviceRuntime::hostClipboard()
{
    if (!probe_.hasPasteboardSync || !hostDisplay_)
        return nullptr;
    std::lock_guard guard(clipboardLock_);
    if (!hostClipboard_)
        hostClipboard_ = XClipboard::open(*hostDisplay_);
    return hostClipboard_;
}

DeviceLookup LinuxDeviceRuntime::lookupDevice(const std::string& udid)
{
    if (!XDisplayConnection::isLocalDisplayName(udid))
        return {};
    {
        std::lock_guard guard(lock_);
        if (auto it = devices_.find(udid); it != devices_.end()) {
            // A device lives as long as its display answers.
            if (it->second->resolveDisplayDescriptor())
                return {it->second, std::nullopt};
            devices_.erase(it);
            return {};
        }
    }
    if (!XDisplayConnection::open(udid))
        return {};
    auto device = std::make_shared<LinuxDevice>(udid, [this] { return hostClipboard(); });
    std::lock_guard guard(lock_);
    return {devices_.emplace(udid, device).first->second, std::nullopt};
}

} // namespace orvane::simhelper
