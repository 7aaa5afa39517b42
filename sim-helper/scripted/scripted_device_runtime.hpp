#pragma once
// The scripted device runtime: a set of scripted devices, a probe the test chooses, message
// builders that can be made to return nothing, a scripted translator and host pasteboard.
//
// Thread rules: configure before handing it to a session, except the host pasteboard and the
// devices, which may change at any time.

#include <atomic>
#include <map>
#include <mutex>
#include <set>

#include "runtime/device_runtime.hpp"
#include "scripted/scripted_accessibility.hpp"
#include "scripted/scripted_device.hpp"

namespace orvane::simhelper {

class ScriptedHostPasteboard final : public HostPasteboard {
public:
    std::int64_t changeCount() override;
    std::vector<std::string> types() override;
    // A copy on the host: the change count goes up and the types are replaced.
    void copy(std::vector<std::string> types);

private:
    std::mutex lock_;
    std::int64_t changeCount_ = 0;
    std::vector<std::string> types_;
};

class ScriptedDeviceRuntime final : public DeviceRuntime {
public:
    // A probe with every capability and no reason.
    static SimulatorFrameworkProbe fullProbe();

    explicit ScriptedDeviceRuntime(SimulatorFrameworkProbe probe = fullProbe()) : probe_(std::move(probe)) {}

    const SimulatorFrameworkProbe& probe() const override { return probe_; }
    DeviceLookup lookupDevice(const std::string& udid) override;
    bool hasHidClientClass() const override { return hasHidClientClass_; }
    bool hasHidFunction(HidFunction function) const override;
    std::optional<HidMessage> makeHidMessage(const HidMessage& message) override;
    std::shared_ptr<AccessibilityTranslator> accessibilityTranslator() override { return translator_; }
    bool hasPasteboardInterface() const override { return hasPasteboardInterface_; }
    HostPasteboard& hostPasteboard() override { return hostPasteboard_; }

    std::shared_ptr<ScriptedDevice> addDevice(const std::string& udid, int width = 390, int height = 844);
    void setDeviceSetError(std::optional<std::string> error);
    void setHasHidClientClass(bool has) { hasHidClientClass_ = has; }
    void removeHidFunction(HidFunction function) { missingFunctions_.insert(function); }
    // Builders of this kind of message (and, for keyboard messages, this direction) return
    // nothing.
    void failBuilding(std::size_t messageIndex, std::optional<PressDirection> direction = std::nullopt);
    void setTranslator(std::shared_ptr<ScriptedTranslator> translator) { translator_ = std::move(translator); }
    void setHasPasteboardInterface(bool has) { hasPasteboardInterface_ = has; }
    ScriptedHostPasteboard& scriptedHostPasteboard() { return hostPasteboard_; }

private:
    SimulatorFrameworkProbe probe_;
    std::mutex lock_;
    std::map<std::string, std::shared_ptr<ScriptedDevice>> devices_;
    std::optional<std::string> deviceSetError_;
    bool hasHidClientClass_ = true;
    std::set<HidFunction> missingFunctions_;
    std::vector<std::pair<std::size_t, std::optional<PressDirection>>> failingBuilders_;
    std::shared_ptr<ScriptedTranslator> translator_;
    bool hasPasteboardInterface_ = true;
    ScriptedHostPasteboard hostPasteboard_;
};

} // namespace orvane::simhelper
