#pragma once
// X11EventPoster: input events on an X11 desktop. Events are plain values until posted.
//
// post() is the foreground: XTest moves the real pointer to the event's global point (global
// coordinates are root coordinates here), presses and releases buttons, turns scroll lines
// into wheel buttons 4 to 7 and key events into keycodes. Keys of the key map are pressed
// through their keysyms; the modifier key codes press and release Control (command and
// control), Alt (option) and Shift, and a mouse or key event whose flags ask for modifiers
// that are not held holds them around itself. An event carrying a Unicode string types its
// text on key down (key up events with a string type nothing): each character through the key
// that produces it, with Shift when its level asks for it, else through a spare keycode that
// is mapped to the character's keysym for a while and restored once typing has been idle for
// spareKeycodeRestoreDelay. A surrogate pair split over two events is joined.
//
// postToPid() is the background: XSendEvent of motion, button and key events to the window
// named in the event's window field (the client window numbers of EwmhWindowServer), checked
// to belong to the pid when the window says its pid. Pointer events go to the deepest child
// window under the event's point, in that child's coordinates; key events go to the named
// window itself. Modifiers travel in the events' state; the real pointer and the focus stay
// where they are. Toolkits may ignore such events (they are marked as sent): measured in the
// end-to-end tests.
//
// The poster owns its own X connection. Every X call is bounded: when the server goes away
// the connection's exit handler marks it lost instead of ending the process, and every later
// call does nothing. Thread rules: safe from any thread; calls are serialised by the
// connection's lock, and the restoring thread takes the same lock.

#include "platform/event_poster.hpp"
#include "linux/x11/x11_key_symbols.hpp"

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

namespace orvane {

class X11Connection;

class X11EventPoster final : public EventPoster {
public:
    // How long a spare keycode keeps a character after its last use before it is emptied
    // again; the receiving application reads the mapping when it handles the key.
    static constexpr auto spareKeycodeRestoreDelay = std::chrono::milliseconds(750);
    // The least time between two uses of one spare keycode for different characters.
    static constexpr auto spareKeycodeReuseDelay = std::chrono::milliseconds(100);
    // The keyboard mapping is read again when the cached copy is older than this.
    static constexpr auto keyboardMappingLifetime = std::chrono::milliseconds(1000);
    // Deepest window nesting followed when looking for the window under a point.
    static constexpr int maximumWindowDepth = 64;

    // Absent when the display cannot be opened or has no XTest.
    static std::unique_ptr<X11EventPoster> create();
    ~X11EventPoster() override;
    X11EventPoster(const X11EventPoster&) = delete;
    X11EventPoster& operator=(const X11EventPoster&) = delete;

    std::optional<EventSource> createSource(EventSourceState state) override;
    std::optional<InputEvent> createMouseEvent(const std::optional<EventSource>& source, int mouseType, Point location,
        int mouseButton) override;
    std::optional<InputEvent> createKeyboardEvent(const std::optional<EventSource>& source, std::uint16_t virtualKey, bool keyDown) override;
    std::optional<InputEvent> createScrollWheelEvent(const std::optional<EventSource>& source, ScrollEventUnit unit, int wheelCount,
        std::int32_t wheel1, std::int32_t wheel2, std::int32_t wheel3) override;

    void post(const InputEvent& event) override;
    void postToPid(std::int32_t pid, const InputEvent& event) override;
    // post() ends with XSync: the server has processed the XTest request and routed its events.
    PostCompletion postCompletion() const override { return PostCompletion::routedByServer; }

    // True once the X server connection was lost; nothing is posted after that.
    bool connectionLost() const;

private:
    using Clock = std::chrono::steady_clock;
    struct Spare {
        std::uint32_t keysym = 0;
        Clock::time_point lastUse;
    };
    struct Private;

    explicit X11EventPoster(std::unique_ptr<X11Connection> connection);
    void restoreWhenIdle();

    std::unique_ptr<X11Connection> connection_;
    // Everything below is used under the connection's lock.
    X11KeySymbols::KeyboardMapping mapping_;
    Clock::time_point mappingReadAt_;
    std::map<unsigned, Spare> spares_;
    // Modifier virtual keys pressed through post() and not yet released.
    std::multiset<std::uint16_t> heldModifierKeys_;
    std::optional<char16_t> pendingHighSurrogate_;
    std::map<std::int32_t, std::optional<char16_t>> pendingHighSurrogateByPid_;

    std::mutex restoreLock_;
    std::condition_variable restoreWake_;
    bool stopping_ = false;
    bool restorePending_ = false;
    std::thread restorer_;
};

} // namespace orvane
