#pragma once
// The device runtime of the shipped helper on Linux: devices are local X displays named by
// their display names. The probe examines, once at start, the X client libraries and the X
// server of the display named by DISPLAY (the host's display): XShm, XTest, XDamage, XRandR
// rotation, its AT-SPI bus and XFixes; each missing piece turns one capability off and says why.
//
// Thread rules: every method may be called from any thread.

#include <map>
#include <mutex>

#include "linux/atspi_accessibility.hpp"
#include "linux/linux_device.hpp"
#include "runtime/device_runtime.hpp"

namespace orvane::simhelper {

// The host display's CLIPBOARD as the host pasteboard; empty when there is none.
class LinuxHostPasteboard final : public HostPasteboard {
public:
    explicit LinuxHostPasteboard(std::function<std::shared_ptr<XClipboard>()> clipboard) : clipboard_(std::move(clipboard)) {}
    std::int64_t changeCount() override;
    std::vector<std::string> types() override;

private:
    std::function<std::shared_ptr<XClipboard>()> clipboard_;
};

class LinuxDeviceRuntime final : public DeviceRuntime {
public:
    // `hostDisplay` is the value of DISPLAY, if any.
    explicit LinuxDeviceRuntime(const std::optional<std::string>& hostDisplay);

    const SimulatorFrameworkProbe& probe() const override { return probe_; }
    DeviceLookup lookupDevice(const std::string& udid) override;
    bool hasHidClientClass() const override { return true; }
    bool hasHidFunction(HidFunction) const override { return true; }
    std::optional<HidMessage> makeHidMessage(const HidMessage& message) override { return message; }
    std::shared_ptr<AccessibilityTranslator> accessibilityTranslator() override { return translator_; }
    bool hasPasteboardInterface() const override { return probe_.hasPasteboardSync; }
    HostPasteboard& hostPasteboard() override { return hostPasteboard_; }

    static SimulatorFrameworkProbe probeDisplay(const std::optional<std::string>& hostDisplay);

private:
    // The host display's CLIPBOARD, opened on first use.
    std::shared_ptr<XClipboard> hostClipboard();

    SimulatorFrameworkProbe probe_;
    std::optional<std::string> hostDisplay_;
    std::mutex clipboardLock_;
    std::shared_ptr<XClipboard> hostClipboard_;
    std::mutex lock_;
    std::map<std::string, std::shared_ptr<LinuxDevice>> devices_;
    LinuxHostPasteboard hostPasteboard_{[this] { return hostClipboard(); }};
    std::shared_ptr<LinuxAccessibilityTranslator> translator_ = std::make_shared<LinuxAccessibilityTranslator>();
};

} // namespace orvane::simhelper
