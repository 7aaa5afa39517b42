#pragma once
// The device runtime: everything the helper asks of the platform that runs its devices, as
// one small set of interfaces. The helper's session is written against these alone; a backend
// realises them (the Linux backend drives a local X display whose UDID is its display name;
// the scripted device is an in-memory device for tests).
//
// Thread rules: a backend may be called from the command thread, the stream queue and the HID
// queue at once; every implementation guards its own state. Callbacks handed to a backend
// (damage notifications, HID completions, pasteboard delegate calls) may run on any thread and
// must not block. Backends never throw: failures are absent values or error texts.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "logic/accessibility_element.hpp"
#include "logic/device_orientation.hpp"
#include "logic/simulator_framework_probe.hpp"

namespace orvane::simhelper {

// The framebuffer's pixels while it is locked for reading: 32-bit pixels with the bytes B, G,
// R, A in memory, in the device's native (unrotated) orientation.
struct FramebufferPixels {
    const std::uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
    int bytesPerRow = 0;
    std::size_t allocationSize = 0;
};

// The device's screen image.
class FramebufferSurface {
public:
    virtual ~FramebufferSurface() = default;
    virtual int width() const = 0;
    virtual int height() const = 0;
    // A counter that changes whenever the contents change.
    virtual std::uint32_t seed() const = 0;
    // Locks the surface read-only, runs `reader` over its pixels and unlocks it. False when
    // the pixels could not be read (`reader` did not run).
    virtual bool readPixels(const std::function<void(const FramebufferPixels&)>& reader) = 0;
};

// The device's display: its framebuffer and its damage notifications.
class DisplayDescriptor {
public:
    virtual ~DisplayDescriptor() = default;
    // The bound framebuffer, or nothing when the display no longer yields one.
    virtual std::shared_ptr<FramebufferSurface> framebufferSurface() = 0;
    // Registers `callback` to run whenever part of the screen is damaged. False when the
    // display cannot report damage.
    virtual bool registerDamageCallback(const std::string& uuid, std::function<void()> callback) = 0;
    virtual void unregisterDamageCallback(const std::string& uuid) = 0;
};

// HID messages, as the device's message builders make them. Points are fractions of the
// native screen.
enum class HidFunction { mouse, keyboard, button, deviceMotion };
enum class MouseEventType : int { leftDown = 1, leftUp = 2, leftDragged = 6 };
enum class PressDirection : int { down = 1, up = 2 };

struct MouseMessage {
    ScreenPoint point;
    MouseEventType type = MouseEventType::leftDown;
    bool operator==(const MouseMessage&) const = default;
};
struct KeyboardMessage {
    int usage = 0;
    PressDirection direction = PressDirection::down;
    bool operator==(const KeyboardMessage&) const = default;
};
struct ButtonMessage {
    int code = 0;
    PressDirection direction = PressDirection::down;
    bool operator==(const ButtonMessage&) const = default;
};
struct DeviceMotionMessage {
    std::array<double, 3> vector{};
    bool operator==(const DeviceMotionMessage&) const = default;
};
using HidMessage = std::variant<MouseMessage, KeyboardMessage, ButtonMessage, DeviceMotionMessage>;

// Delivers HID messages to one device.
class HidClient {
public:
    using Completion = std::function<void(std::optional<std::string> error)>;
    virtual ~HidClient() = default;
    // Sends one message; `completion` runs once the device consumed it (possibly on another
    // thread, possibly never when the device hangs).
    virtual void send(const HidMessage& message, Completion completion) = 0;
};

// Called by a pasteboard connection before and after it applies the device's pasteboard to
// the host's.
class PasteboardSyncDelegate {
public:
    virtual ~PasteboardSyncDelegate() = default;
    virtual bool shouldApplySnapshot() = 0;
    virtual void didApplySnapshot(std::int64_t hostChangeCount) = 0;
    virtual void didLoseConnection() = 0;
};

// A live connection between the host's pasteboard and one device's pasteboard. Device
// changes reach the host by themselves (asking the delegate); `push` sends the host's current
// contents to the device.
class PasteboardConnection {
public:
    virtual ~PasteboardConnection() = default;
    virtual void enableRemoteAutosync() = 0;
    virtual void disableRemoteAutosync() = 0;
    virtual void push() = 0;
};

struct PasteboardConnectResult {
    std::unique_ptr<PasteboardConnection> connection;
    std::optional<std::string> error;
};

// The host's general pasteboard.
class HostPasteboard {
public:
    virtual ~HostPasteboard() = default;
    // Increases on every change.
    virtual std::int64_t changeCount() = 0;
    virtual std::vector<std::string> types() = 0;
};

struct HidClientResult {
    std::shared_ptr<HidClient> client;
    std::optional<std::string> error;
};

// One device, found by UDID.
class Device {
public:
    virtual ~Device() = default;
    virtual std::string udid() const = 0;
    // The display whose port carries the framebuffer, or nothing.
    virtual std::shared_ptr<DisplayDescriptor> resolveDisplayDescriptor() = 0;
    // Attaches input to the device. Neither a client nor an error means the platform gave no
    // reason.
    virtual HidClientResult openHidClient() = 0;
    // The output of the device's orientation query, or nothing when it failed or outlived its
    // bound. Blocks the caller for at most `orientationQueryTimeoutMs`.
    virtual std::optional<std::string> queryOrientation() = 0;
    // The token under which the accessibility translator knows this device, if it has one.
    virtual std::optional<std::string> accessibilityTranslationToken() = 0;
    // The device's own root accessibility element, if it offers one.
    virtual std::shared_ptr<AccessibilityElement> accessibilityElement() = 0;
    // Writes text to the device's pasteboard at once; an error text on failure.
    virtual std::optional<std::string> writePasteboard(const std::string& text) = 0;
    // Connects the host's pasteboard to the device's; the delegate is called on any thread.
    virtual PasteboardConnectResult connectPasteboard(std::shared_ptr<PasteboardSyncDelegate> delegate) = 0;
};

// Reads device accessibility trees through per-device bridges registered under a token.
class AccessibilityTranslator {
public:
    virtual ~AccessibilityTranslator() = default;
    virtual void registerBridge(const std::shared_ptr<Device>& device, const std::string& token) = 0;
    // The frontmost application of the device registered under `token`, or nothing.
    virtual std::shared_ptr<AccessibilityElement> frontmostApplication(const std::string& token) = 0;
    virtual void unregisterBridge(const std::string& token) = 0;
};

struct DeviceLookup {
    std::shared_ptr<Device> device;      // nothing when the UDID is unknown
    std::optional<std::string> setError; // why the device set itself could not be read
};

inline constexpr int orientationQueryTimeoutMs = 1500;

class DeviceRuntime {
public:
    virtual ~DeviceRuntime() = default;
    // What this runtime can do; found once, when the runtime was made.
    virtual const SimulatorFrameworkProbe& probe() const = 0;
    virtual DeviceLookup lookupDevice(const std::string& udid) = 0;
    // Whether a HID client can be made at all, and which message builders exist.
    virtual bool hasHidClientClass() const = 0;
    virtual bool hasHidFunction(HidFunction function) const = 0;
    // Builds a message; nothing when the platform's builder returned none.
    virtual std::optional<HidMessage> makeHidMessage(const HidMessage& message) = 0;
    // The accessibility translator, or nothing when the platform has none.
    virtual std::shared_ptr<AccessibilityTranslator> accessibilityTranslator() = 0;
    // Whether device pasteboards can be connected at all, and the host's pasteboard.
    virtual bool hasPasteboardInterface() const = 0;
    virtual HostPasteboard& hostPasteboard() = 0;
};

} // namespace orvane::simhelper
