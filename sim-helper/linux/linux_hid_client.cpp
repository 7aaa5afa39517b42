#include "linux/linux_hid_client.hpp"

#include <algorithm>
#include <cmath>

#include <X11/XF86keysym.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>
#include <X11/keysym.h>

#include "linux/linux_display.hpp"

namespace orvane::simhelper {

LinuxHidClient::LinuxHidClient(std::unique_ptr<XDisplayConnection> connection) : connection_(std::move(connection)) {}

LinuxHidClient::~LinuxHidClient()
{
    if (connection_->broken())
        return;
    Display* display = connection_->get();
    for (const auto& [keycode, borrowed] : borrowedKeycodes_) {
        KeySym none = NoSymbol;
        XChangeKeyboardMapping(display, static_cast<int>(keycode), 1, &none, 1);
    }
    XSync(display, False);
}

unsigned long LinuxHidClient::keysymForUsage(int usage)
{
    if (usage >= 4 && usage <= 29)
        return XK_a + (usage - 4);
    if (usage >= 30 && usage <= 38)
        return XK_1 + (usage - 30);
    static const std::map<int, unsigned long> others = {
        {39, XK_0},
        {40, XK_Return},
        {41, XK_Escape},
        {42, XK_BackSpace},
        {43, XK_Tab},
        {44, XK_space},
        {45, XK_minus},
        {46, XK_equal},
        {47, XK_bracketleft},
        {48, XK_bracketright},
        {49, XK_backslash},
        {51, XK_semicolon},
        {52, XK_apostrophe},
        {53, XK_grave},
        {54, XK_comma},
        {55, XK_period},
        {56, XK_slash},
        {79, XK_Right},
        {80, XK_Left},
        {81, XK_Down},
        {82, XK_Up},
        {224, XK_Control_L},
        {225, XK_Shift_L},
        {226, XK_Alt_L},
        {227, XK_Control_L},
    };
    auto it = others.find(usage);
    return it == others.end() ? 0 : it->second;
}

unsigned long LinuxHidClient::keysymForButton(int code)
{
    switch (code) {
    case 1:
        return XF86XK_HomePage;
    case 2:
        return XF86XK_ScreenSaver;
    case 3:
        return XF86XK_AudioRaiseVolume;
    case 4:
        return XF86XK_AudioLowerVolume;
    case 401:
        return XF86XK_PowerOff;
    default:
        return 0;
    }
}

void LinuxHidClient::send(const HidMessage& message, Completion completion)
{
    std::optional<std::string> error;
    {
        std::lock_guard guard(lock_);
        if (connection_->broken()) {
            error = "X display " + connection_->name() + " is gone";
        } else if (auto* mouse = std::get_if<MouseMessage>(&message)) {
            error = sendMouse(*mouse);
        } else if (auto* key = std::get_if<KeyboardMessage>(&message)) {
            const unsigned long keysym = keysymForUsage(key->usage);
            error = keysym ? sendKey(keysym, key->direction)
                           : std::optional<std::string>("No X key for HID usage " + std::to_string(key->usage));
        } else if (auto* button = std::get_if<ButtonMessage>(&message)) {
            const unsigned long keysym = keysymForButton(button->code);
            error = keysym ? sendKey(keysym, button->direction)
                           : std::optional<std::string>("No X key for button " + std::to_string(button->code));
        } else if (auto* motion = std::get_if<DeviceMotionMessage>(&message)) {
            error = rotate(*motion);
        }
    }
    if (completion)
        completion(std::move(error));
}

std::optional<std::string> LinuxHidClient::sendMouse(const MouseMessage& message)
{
    Display* display = connection_->get();
    const Window root = connection_->root();
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, root, &attributes) || attributes.width < 1 || attributes.height < 1)
        return "Cannot read the size of X display " + connection_->name();
    // The message is in the native frame; the root shows it turned by the XRandR rotation.
    const ScreenPoint upright = DeviceOrientation::nativeToUpright(message.point, LinuxDisplay::rotationAngle(display, root));
    auto pixel = [](double fraction, int size) { return std::clamp(static_cast<int>(std::floor(fraction * size)), 0, size - 1); };
    const int x = pixel(upright.x, attributes.width);
    const int y = pixel(upright.y, attributes.height);
    ErrorTrap trap(display);
    XTestFakeMotionEvent(display, DefaultScreen(display), x, y, CurrentTime);
    if (message.type == MouseEventType::leftDown)
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
    if (message.type == MouseEventType::leftUp)
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
    if (trap.failed())
        return "XTest pointer event failed on display " + connection_->name();
    return std::nullopt;
}

unsigned int LinuxHidClient::keycodeFor(unsigned long keysym)
{
    Display* display = connection_->get();
    if (const KeyCode keycode = XKeysymToKeycode(display, keysym))
        return keycode;
    int minimum = 0;
    int maximum = 0;
    XDisplayKeycodes(display, &minimum, &maximum);
    int perKeycode = 0;
    KeySym* mapping = XGetKeyboardMapping(display, static_cast<KeyCode>(minimum), maximum - minimum + 1, &perKeycode);
    if (!mapping)
        return 0;
    unsigned int spare = 0;
    for (int keycode = maximum; keycode >= minimum && !spare; --keycode) {
        const KeySym* symbols = mapping + static_cast<std::ptrdiff_t>(keycode - minimum) * perKeycode;
        if (std::all_of(symbols, symbols + perKeycode, [](KeySym s) { return s == NoSymbol; }))
            spare = static_cast<unsigned int>(keycode);
    }
    XFree(mapping);
    if (!spare)
        return 0;
    KeySym symbol = keysym;
    XChangeKeyboardMapping(display, static_cast<int>(spare), 1, &symbol, 1);
    XSync(display, False);
    borrowedKeycodes_[spare] = true;
    return spare;
}

std::optional<std::string> LinuxHidClient::sendKey(unsigned long keysym, PressDirection direction)
{
    Display* display = connection_->get();
    const unsigned int keycode = keycodeFor(keysym);
    if (!keycode)
        return "No keycode for the key on display " + connection_->name();
    ErrorTrap trap(display);
    XTestFakeKeyEvent(display, keycode, direction == PressDirection::down, CurrentTime);
    if (trap.failed())
        return "XTest key event failed on display " + connection_->name();
    return std::nullopt;
}

std::optional<std::string> LinuxHidClient::rotate(const DeviceMotionMessage& message)
{
    std::int64_t angle = -1;
    for (std::int64_t candidate : {0, 90, 180, 270})
        if (DeviceOrientation::motionVector(candidate) == message.vector)
            angle = candidate;
    if (angle < 0)
        return "Unknown device motion";
    static const std::map<std::int64_t, Rotation> rotations
        = {{0, RR_Rotate_0}, {90, RR_Rotate_90}, {180, RR_Rotate_180}, {270, RR_Rotate_270}};
    Display* display = connection_->get();
    const Window root = connection_->root();
    XRRScreenConfiguration* configuration = XRRGetScreenInfo(display, root);
    if (!configuration)
        return "XRandR rotation unavailable on display " + connection_->name();
    Rotation current = 0;
    const SizeID size = XRRConfigCurrentConfiguration(configuration, &current);
    const Rotation supported = XRRConfigRotations(configuration, &current);
    std::optional<std::string> error;
    if (!(supported & rotations.at(angle))) {
        error = "XRandR rotation unsupported on display " + connection_->name();
    } else {
        ErrorTrap trap(display);
        const Status status = XRRSetScreenConfig(display, configuration, root, size, rotations.at(angle), CurrentTime);
        if (status != Success || trap.failed())
            error = "XRandR rotation failed on display " + connection_->name();
    }
    XRRFreeScreenConfigInfo(configuration);
    return error;
}

} // namespace orvane::simhelper
