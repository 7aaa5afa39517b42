#include "scripted/scripted_device_runtime.hpp"

namespace orvane::simhelper {

std::int64_t ScriptedHostPasteboard::changeCount()
{
    std::lock_guard guard(lock_);
    return changeCount_;
}

std::vector<std::string> ScriptedHostPasteboard::types()
{
    std::lock_guard guard(lock_);
    return types_;
}

void ScriptedHostPasteboard::copy(std::vector<std::string> types)
{
    std::lock_guard guard(lock_);
    ++changeCount_;
    types_ = std::move(types);
}

SimulatorFrameworkProbe ScriptedDeviceRuntime::fullProbe()
{
    SimulatorFrameworkProbe probe;
    probe.developerDir = "/scripted";
    probe.coreSimLoaded = true;
    probe.simKitLoaded = true;
    probe.coreSimPath = "/scripted/CoreSimulator";
    probe.simKitPath = "/scripted/SimulatorKit";
    probe.hasSurfaceCapture = probe.hasHidInput = probe.hasHidButtons = probe.hasHidRotate = true;
    probe.hasAxTree = probe.hasDamageCallback = probe.hasPasteboardSync = true;
    return probe;
}

DeviceLookup ScriptedDeviceRuntime::lookupDevice(const std::string& udid)
{
    std::lock_guard guard(lock_);
    if (deviceSetError_)
        return {nullptr, deviceSetError_};
    auto it = devices_.find(udid);
    return {it == devices_.end() ? nullptr : it->second, std::nullopt};
}

bool ScriptedDeviceRuntime::hasHidFunction(HidFunction function) const
{
    return missingFunctions_.count(function) == 0;
}

std::optional<HidMessage> ScriptedDeviceRuntime::makeHidMessage(const HidMessage& message)
{
    std::lock_guard guard(lock_);
    for (const auto& [index, direction] : failingBuilders_) {
        if (index != message.index())
            continue;
        if (!direction)
            return std::nullopt;
        if (auto* key = std::get_if<KeyboardMessage>(&message); key && key->direction == *direction)
            return std::nullopt;
        if (auto* button = std::get_if<ButtonMessage>(&message); button && button->direction == *direction)
            return std::nullopt;
    }
    return message;
}

std::shared_ptr<ScriptedDevice> ScriptedDeviceRuntime::addDevice(const std::string& udid, int width, int height)
{
    auto device = std::make_shared<ScriptedDevice>(udid, width, height);
    std::lock_guard guard(lock_);
    devices_[udid] = device;
    return device;
}

void ScriptedDeviceRuntime::setDeviceSetError(std::optional<std::string> error)
{
    std::lock_guard guard(lock_);
    deviceSetError_ = std::move(error);
}

void ScriptedDeviceRuntime::failBuilding(std::size_t messageIndex, std::optional<PressDirection> direction)
{
    std::lock_guard guard(lock_);
    failingBuilders_.emplace_back(messageIndex, direction);
}

} // namespace orvane::simhelper
