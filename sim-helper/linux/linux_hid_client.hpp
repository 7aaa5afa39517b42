#pragma once
// HID input on a Linux device display through XTest: touches become left-button pointer
// events at the touched pixel, keyboard usages become key events of the matching keysyms
// (command is Control, as a Linux user expects of cmd+v), hardware buttons become the nearest
// XF86 keys (mapped onto a spare keycode when the display's keymap lacks them), and the
// device-motion message of a rotation becomes an XRandR rotation of the screen.
//
// Thread rules: `send` takes the client's lock and completes before it returns, so the
// completion always runs on the sender's thread.

#include <map>
#include <mutex>

#include "linux/x_display_connection.hpp"
#include "runtime/device_runtime.hpp"

namespace orvane::simhelper {

class LinuxHidClient final : public HidClient {
public:
    explicit LinuxHidClient(std::unique_ptr<XDisplayConnection> connection);
    ~LinuxHidClient() override;
    void send(const HidMessage& message, Completion completion) override;

    // The X keysym of a Keyboard/Keypad usage, or 0 when the usage has none.
    static unsigned long keysymForUsage(int usage);
    // The X keysym of a hardware button code, or 0.
    static unsigned long keysymForButton(int code);

private:
    std::optional<std::string> sendMouse(const MouseMessage& message);
    std::optional<std::string> sendKey(unsigned long keysym, PressDirection direction);
    std::optional<std::string> rotate(const DeviceMotionMessage& message);
    // A keycode that produces `keysym`, borrowing a spare keycode when none does.
    unsigned int keycodeFor(unsigned long keysym);

    std::mutex lock_;
    std::unique_ptr<XDisplayConnection> connection_;
    std::map<unsigned int, bool> borrowedKeycodes_; // restored to "no symbol" on destruction
};

} // namespace orvane::simhelper
