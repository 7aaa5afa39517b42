#pragma once
// Input events in the system's own model: events are created from an event source, given
// flags, integer fields and (for keys) a Unicode string, then posted either to the global
// event stream (foreground: the real pointer moves, the focused window receives keys) or to
// one process (background: addressed to a window of that process, the pointer and focus stay
// where they are). A backend translates the events to its platform when they are posted.
//
// Creation answers nothing when the platform cannot make the source or event; posting never
// throws. Implementations are safe to call from any thread.

#include "platform/geometry.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace orvane {

// Event source states: a private state for background events, the combined session state
// for foreground events.
enum class EventSourceState : int { privateState = -1, combinedSession = 0 };

struct EventSource {
    EventSourceState state = EventSourceState::combinedSession;
    bool operator==(const EventSource&) const = default;
};

namespace MouseEventType {
inline constexpr int leftMouseDown = 1;
inline constexpr int leftMouseUp = 2;
inline constexpr int rightMouseDown = 3;
inline constexpr int rightMouseUp = 4;
inline constexpr int mouseMoved = 5;
inline constexpr int leftMouseDragged = 6;
inline constexpr int otherMouseDown = 25;
inline constexpr int otherMouseUp = 26;
} // namespace MouseEventType

namespace MouseButtonNumber {
inline constexpr int left = 0;
inline constexpr int right = 1;
inline constexpr int middle = 2;
} // namespace MouseButtonNumber

namespace EventField {
// Press index of a multi-click.
inline constexpr int mouseEventClickState = 1;
inline constexpr int targetUnixProcessID = 41;
inline constexpr int windowUnderMousePointer = 91;
inline constexpr int windowUnderMousePointerThatCanHandleThisEvent = 92;
} // namespace EventField

// Modifier flag masks carried by events.
namespace EventFlags {
inline constexpr std::uint64_t shift = 0x20000;
inline constexpr std::uint64_t control = 0x40000;
inline constexpr std::uint64_t alternate = 0x80000;
inline constexpr std::uint64_t command = 0x100000;
} // namespace EventFlags

enum class ScrollEventUnit : int { pixel = 0, line = 1 };

struct InputEvent {
    enum class Kind { mouse, keyboard, scrollWheel };

    Kind kind = Kind::mouse;
    // The source the event was created from; none for keyboard events created without one.
    std::optional<EventSource> source;
    // Global display coordinates (mouse and scroll events).
    Point location;
    std::uint64_t flags = 0;
    std::map<int, std::int64_t> integerFields;

    // Mouse events.
    int mouseType = MouseEventType::mouseMoved;
    int mouseButton = MouseButtonNumber::left;

    // Keyboard events: a virtual key code of the system's key map, and the UTF-16 text the
    // event types when one was set (then the key code does not matter).
    std::uint16_t virtualKey = 0;
    bool keyDown = true;
    std::u16string unicodeString;

    // Scroll events: wheel 1 is vertical (positive = up), wheel 2 horizontal (positive = left).
    ScrollEventUnit scrollUnit = ScrollEventUnit::line;
    int wheelCount = 1;
    std::int32_t wheel1 = 0;
    std::int32_t wheel2 = 0;
    std::int32_t wheel3 = 0;

    bool operator==(const InputEvent&) const = default;

    // The events every poster creates: a backend adds only whether it can create them.
    static InputEvent mouse(const std::optional<EventSource>& source, int mouseType, Point location, int mouseButton)
    {
        InputEvent event;
        event.kind = Kind::mouse;
        event.source = source;
        event.mouseType = mouseType;
        event.location = location;
        event.mouseButton = mouseButton;
        return event;
    }
    static InputEvent keyboard(const std::optional<EventSource>& source, std::uint16_t virtualKey, bool keyDown)
    {
        InputEvent event;
        event.kind = Kind::keyboard;
        event.source = source;
        event.virtualKey = virtualKey;
        event.keyDown = keyDown;
        return event;
    }
    // Wheels beyond `wheelCount` carry nothing, whatever was given for them.
    static InputEvent scrollWheel(const std::optional<EventSource>& source, ScrollEventUnit unit, int wheelCount, std::int32_t wheel1,
        std::int32_t wheel2, std::int32_t wheel3)
    {
        InputEvent event;
        event.kind = Kind::scrollWheel;
        event.source = source;
        event.scrollUnit = unit;
        event.wheelCount = wheelCount;
        event.wheel1 = wheel1;
        event.wheel2 = wheelCount >= 2 ? wheel2 : 0;
        event.wheel3 = wheelCount >= 3 ? wheel3 : 0;
        return event;
    }

    std::int64_t integerField(int field) const
    {
        auto value = integerFields.find(field);
        return value == integerFields.end() ? 0 : value->second;
    }
};

// How far post() has carried an event when it returns. Queued: the platform routes it later,
// so a caller that needs it routed before its next step pauses. Routed by the server: the window
// server has already decided which window receives it (a round trip to the server came back
// after it), so a pause for routing adds nothing.
enum class PostCompletion { queued, routedByServer };

class EventPoster {
public:
    virtual ~EventPoster() = default;

    virtual std::optional<EventSource> createSource(EventSourceState state) = 0;
    virtual std::optional<InputEvent> createMouseEvent(const std::optional<EventSource>& source, int mouseType, Point location,
        int mouseButton)
        = 0;
    virtual std::optional<InputEvent> createKeyboardEvent(const std::optional<EventSource>& source, std::uint16_t virtualKey, bool keyDown)
        = 0;
    virtual std::optional<InputEvent> createScrollWheelEvent(const std::optional<EventSource>& source, ScrollEventUnit unit, int wheelCount,
        std::int32_t wheel1, std::int32_t wheel2, std::int32_t wheel3)
        = 0;

    // Posts to the global event stream, as if from the user's own devices.
    virtual void post(const InputEvent& event) = 0;
    // Posts to one process only, addressed to the window in the event's window fields.
    virtual void postToPid(std::int32_t pid, const InputEvent& event) = 0;
    // What a return from post() means.
    virtual PostCompletion postCompletion() const { return PostCompletion::queued; }
};

} // namespace orvane
