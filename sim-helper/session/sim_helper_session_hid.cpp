// SimHelperSession: touches, keys, buttons and rotations through the device's HID client.
#include <chrono>
#include <condition_variable>
#include <thread>

#include "logic/hid_usage_table.hpp"
#include "session/sim_helper_session.hpp"

namespace orvane::simhelper {

namespace {

constexpr auto hidDispatchTimeoutMs = std::chrono::milliseconds(2000);
constexpr auto tapHoldMs = std::chrono::milliseconds(40);
constexpr auto swipeStepMs = std::chrono::milliseconds(17);
constexpr int swipeSteps = 10;
constexpr auto keyHoldMs = std::chrono::milliseconds(10);
constexpr auto pasteSettleMs = std::chrono::milliseconds(30);
constexpr auto doublePressHoldMs = std::chrono::milliseconds(40);
constexpr auto doublePressGapMs = std::chrono::milliseconds(80);

void pause(std::chrono::milliseconds duration)
{
    std::this_thread::sleep_for(duration);
}

// What a waiting sender and a completion that may come late (or never) share.
struct DispatchWait {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::optional<std::string> error;
};

} // namespace

std::pair<std::shared_ptr<HidClient>, std::optional<std::string>> SimHelperSession::resolveHidClient(const std::string& udid)
{
    if (!runtime_.hasHidClientClass())
        return {nullptr, "SimDeviceLegacyHIDClient class unavailable"};
    auto lookup = runtime_.lookupDevice(udid);
    if (lookup.setError)
        return {nullptr, lookup.setError};
    if (!lookup.device)
        return {nullptr, "SimDevice " + udid + " not found in default device set"};
    auto result = lookup.device->openHidClient();
    if (result.client)
        return {std::move(result.client), std::nullopt};
    return {nullptr, result.error.value_or("Failed to initialize SimDeviceLegacyHIDClient")};
}

void SimHelperSession::warmInputOnce()
{
    // Looks the builders up once, off the command thread, before the first input needs them.
    hidQueue_.async([this] {
        (void)runtime_.hasHidFunction(HidFunction::mouse);
        (void)runtime_.hasHidFunction(HidFunction::keyboard);
    });
}

std::optional<std::string> SimHelperSession::sendHidMessage(const HidMessage& message, HidClient& client, bool wait)
{
    if (!wait) {
        client.send(message, [](const std::optional<std::string>&) {});
        return std::nullopt;
    }
    auto state = std::make_shared<DispatchWait>();
    client.send(message, [state](std::optional<std::string> error) {
        std::lock_guard guard(state->mutex);
        state->finished = true;
        state->error = std::move(error);
        state->done.notify_all();
    });
    std::unique_lock lock(state->mutex);
    if (!state->done.wait_for(lock, hidDispatchTimeoutMs, [&] { return state->finished; }))
        return "Timed out waiting for HID dispatch";
    return state->error;
}

std::optional<std::string> SimHelperSession::sendMouseEvent(double x, double y, MouseEventType type, HidClient& client, bool wait)
{
    if (!runtime_.hasHidFunction(HidFunction::mouse))
        return "IndigoHIDMessageForMouseNSEvent unavailable";
    const ScreenPoint native = DeviceOrientation::uprightToNative({x, y}, currentAngle());
    auto message = runtime_.makeHidMessage(MouseMessage{native, type});
    if (!message) {
        // A drag step that cannot be built is skipped; the touch goes on.
        if (type == MouseEventType::leftDragged)
            return std::nullopt;
        return "IndigoHIDMessageForMouseNSEvent returned nil";
    }
    return sendHidMessage(*message, client, wait);
}

std::optional<std::string> SimHelperSession::sendTouch(const ParsedCommand& command, HidClient& client)
{
    const auto& p = command.parameters;
    const double x = CommandParameters::numberParameter(p, "x").value_or(0.5);
    const double y = CommandParameters::numberParameter(p, "y").value_or(0.5);
    const std::string phase = CommandParameters::stringParameter(p, "phase").value_or("tap");
    if (phase == "began")
        return sendMouseEvent(x, y, MouseEventType::leftDown, client, true);
    if (phase == "moved")
        return sendMouseEvent(x, y, MouseEventType::leftDragged, client, false);
    if (phase == "ended" || phase == "cancelled")
        return sendMouseEvent(x, y, MouseEventType::leftUp, client, true);
    if (phase == "swipe") {
        const double toX = CommandParameters::numberParameter(p, "toX").value_or(x);
        const double toY = CommandParameters::numberParameter(p, "toY").value_or(y);
        if (auto error = sendMouseEvent(x, y, MouseEventType::leftDown, client, true))
            return error;
        for (int step = 1; step <= swipeSteps; ++step) {
            pause(swipeStepMs);
            const double fraction = static_cast<double>(step) / swipeSteps;
            if (auto error = sendMouseEvent(x + (toX - x) * fraction, y + (toY - y) * fraction, MouseEventType::leftDragged, client, true))
                return error;
        }
        pause(swipeStepMs);
        return sendMouseEvent(toX, toY, MouseEventType::leftUp, client, true);
    }
    if (auto error = sendMouseEvent(x, y, MouseEventType::leftDown, client, true))
        return error;
    pause(tapHoldMs);
    return sendMouseEvent(x, y, MouseEventType::leftUp, client, true);
}

std::optional<std::string> SimHelperSession::sendKeyUsage(int usage, bool shift, const std::vector<std::string>& modifiers, HidClient& client)
{
    if (!runtime_.hasHidFunction(HidFunction::keyboard))
        return "IndigoHIDMessageForKeyboardArbitrary unavailable";
    const std::vector<int> modifierUsages = HidUsageTable::modifierList(shift, modifiers);
    std::vector<int> pressed;
    auto releasePressed = [&] {
        for (auto it = pressed.rbegin(); it != pressed.rend(); ++it)
            if (auto up = runtime_.makeHidMessage(KeyboardMessage{*it, PressDirection::up}))
                (void)sendHidMessage(*up, client, true);
    };
    for (int modifier : modifierUsages) {
        auto down = runtime_.makeHidMessage(KeyboardMessage{modifier, PressDirection::down});
        std::optional<std::string> error
            = down ? sendHidMessage(*down, client, true) : std::optional<std::string>("Failed to allocate modifier keyDown message");
        if (error) {
            releasePressed();
            return error;
        }
        pressed.push_back(modifier);
    }
    auto keyDown = runtime_.makeHidMessage(KeyboardMessage{usage, PressDirection::down});
    std::optional<std::string> downError
        = keyDown ? sendHidMessage(*keyDown, client, true) : std::optional<std::string>("Failed to allocate keyDown message");
    if (downError) {
        releasePressed();
        return downError;
    }
    pause(keyHoldMs);
    auto keyUp = runtime_.makeHidMessage(KeyboardMessage{usage, PressDirection::up});
    std::optional<std::string> upError
        = keyUp ? sendHidMessage(*keyUp, client, true) : std::optional<std::string>("Failed to allocate keyUp message");
    releasePressed();
    return upError;
}

std::optional<std::string> SimHelperSession::pasteText(const std::string& text, const std::string& udid, HidClient& client)
{
    if (auto error = writePasteboard(text, udid))
        return error;
    pause(pasteSettleMs);
    return sendKeyUsage(HidUsageTable::usageV, false, {"cmd"}, client);
}

std::optional<std::string> SimHelperSession::pressButton(const std::string& name, std::int64_t durationMs, HidClient& client)
{
    if (!runtime_.hasHidFunction(HidFunction::button))
        return "IndigoHIDMessageForButton unavailable";
    auto press = HidUsageTable::buttonPress(name, durationMs);
    if (!press)
        return "Unsupported button: " + name;
    auto send = [&](PressDirection direction) -> std::optional<std::string> {
        auto message = runtime_.makeHidMessage(ButtonMessage{press->code, direction});
        if (!message)
            return direction == PressDirection::down ? "Failed to allocate buttonDown message" : "Failed to allocate buttonUp message";
        return sendHidMessage(*message, client, true);
    };
    if (press->style == ButtonPressStyle::single) {
        if (auto error = send(PressDirection::down))
            return error;
        pause(std::chrono::milliseconds(press->holdMs));
        return send(PressDirection::up);
    }
    if (auto error = send(PressDirection::down))
        return error;
    pause(doublePressHoldMs);
    if (auto error = send(PressDirection::up))
        return error;
    pause(doublePressGapMs);
    if (auto error = send(PressDirection::down))
        return error;
    pause(doublePressHoldMs);
    return send(PressDirection::up);
}

std::pair<std::int64_t, std::optional<std::string>> SimHelperSession::rotateDevice(const std::string& direction, const std::string& udid,
    HidClient& client)
{
    const std::int64_t current = currentAngle();
    auto target = DeviceOrientation::targetAngle(direction, current);
    if (!target)
        return {current, "Unsupported rotate direction: " + direction};
    if (!runtime_.hasHidFunction(HidFunction::deviceMotion))
        return {current, "IndigoHIDMessageForDeviceMotionLiteEvent unavailable"};
    auto message = runtime_.makeHidMessage(DeviceMotionMessage{DeviceOrientation::motionVector(*target)});
    if (!message)
        return {current, "IndigoHIDMessageForDeviceMotionLiteEvent returned nil"};
    if (auto error = sendHidMessage(*message, client, true))
        return {current, error};
    setCurrentAngle(*target);
    emitSurfaceChanged(udid, *target);
    return {*target, std::nullopt};
}

} // namespace orvane::simhelper
