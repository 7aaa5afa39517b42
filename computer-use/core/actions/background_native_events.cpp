#include "core/actions/background_native_events.hpp"

#include "core/windows/window_points.hpp"

#include <algorithm>

namespace orvane::BackgroundNativeEvents {

namespace {

// Creates a mouse event from the source, binds it to the window and posts it to the process.
bool postBound(EventPoster& events, const EventSource& source, int type, Point at, int button, std::int32_t pid, std::uint32_t windowId)
{
    auto event = events.createMouseEvent(source, type, at, button);
    if (!event)
        return false;
    bindWindowTarget(*event, windowId, pid);
    events.postToPid(pid, *event);
    return true;
}

} // namespace

std::optional<EventSource> makePrivateEventSource(EventPoster& events)
{
    return events.createSource(EventSourceState::privateState);
}

void bindWindowTarget(InputEvent& event, std::uint32_t windowId, std::int32_t pid)
{
    event.integerFields[windowUnderMousePointerFieldRawValue] = windowId;
    event.integerFields[windowUnderMousePointerHandlingFieldRawValue] = windowId;
    event.integerFields[targetUnixProcessIDFieldRawValue] = pid;
}

int mouseDownType(MouseButtonSelection button)
{
    switch (button) {
    case MouseButtonSelection::left:
        return MouseEventType::leftMouseDown;
    case MouseButtonSelection::right:
        return MouseEventType::rightMouseDown;
    case MouseButtonSelection::middle:
        return MouseEventType::otherMouseDown;
    }
    return MouseEventType::leftMouseDown;
}

int mouseUpType(MouseButtonSelection button)
{
    switch (button) {
    case MouseButtonSelection::left:
        return MouseEventType::leftMouseUp;
    case MouseButtonSelection::right:
        return MouseEventType::rightMouseUp;
    case MouseButtonSelection::middle:
        return MouseEventType::otherMouseUp;
    }
    return MouseEventType::leftMouseUp;
}

int mouseButtonNumber(MouseButtonSelection button)
{
    switch (button) {
    case MouseButtonSelection::left:
        return MouseButtonNumber::left;
    case MouseButtonSelection::right:
        return MouseButtonNumber::right;
    case MouseButtonSelection::middle:
        return MouseButtonNumber::middle;
    }
    return MouseButtonNumber::left;
}

bool postBackgroundClick(EventPoster& events, const SleepMicroseconds& sleep, Point at, MouseButtonSelection button, int clickCount,
    std::uint64_t modifiers, std::int32_t pid, std::uint32_t windowId, std::int64_t interEventPauseMicroseconds)
{
    const auto source = makePrivateEventSource(events);
    if (!source)
        return false;
    const int buttonNumber = mouseButtonNumber(button);
    auto move = events.createMouseEvent(source, MouseEventType::mouseMoved, at, buttonNumber);
    if (!move)
        return false;
    move->flags = modifiers;
    bindWindowTarget(*move, windowId, pid);
    events.postToPid(pid, *move);
    sleep(interEventPauseMicroseconds);
    const int presses = std::clamp(clickCount, 1, 3);
    for (int press = 1; press <= presses; ++press) {
        auto down = events.createMouseEvent(source, mouseDownType(button), at, buttonNumber);
        auto up = events.createMouseEvent(source, mouseUpType(button), at, buttonNumber);
        if (!down || !up)
            return false;
        for (auto* event : {&*down, &*up}) {
            event->flags = modifiers;
            event->integerFields[EventField::mouseEventClickState] = press;
            bindWindowTarget(*event, windowId, pid);
        }
        events.postToPid(pid, *down);
        sleep(interEventPauseMicroseconds);
        events.postToPid(pid, *up);
        sleep(interEventPauseMicroseconds);
    }
    return true;
}

bool postBackgroundMouseMove(EventPoster& events, Point to, std::int32_t pid, std::uint32_t windowId)
{
    const auto source = makePrivateEventSource(events);
    return source && postBound(events, *source, MouseEventType::mouseMoved, to, MouseButtonNumber::left, pid, windowId);
}

bool postBackgroundScroll(EventPoster& events, Point at, std::int32_t wheel1, std::int32_t wheel2, std::int32_t pid, std::uint32_t windowId)
{
    const auto source = makePrivateEventSource(events);
    if (!source)
        return false;
    auto scroll = events.createScrollWheelEvent(source, ScrollEventUnit::line, 2, wheel1, wheel2, 0);
    if (!scroll)
        return false;
    scroll->location = at;
    bindWindowTarget(*scroll, windowId, pid);
    events.postToPid(pid, *scroll);
    return true;
}

bool postBackgroundDrag(EventPoster& events, const SleepMicroseconds& sleep, Point from, Point to, std::int32_t pid, std::uint32_t windowId,
    int steps)
{
    const auto source = makePrivateEventSource(events);
    if (!source)
        return false;
    const auto post = [&](int type, Point at) { return postBound(events, *source, type, at, MouseButtonNumber::left, pid, windowId); };
    if (!post(MouseEventType::mouseMoved, from) || !post(MouseEventType::leftMouseDown, from))
        return false;
    const int count = std::max(steps, 1);
    Point last = from;
    bool complete = true;
    for (int step = 1; step <= count; ++step) {
        const auto at = WindowPoints::pointAlongTheWay(from, to, step, count);
        if (!post(MouseEventType::leftMouseDragged, at)) {
            complete = false;
            break;
        }
        last = at;
        sleep(dragStepPauseMicroseconds);
    }
    return post(MouseEventType::leftMouseUp, last) && complete;
}

bool executeBackgroundDragSequence(Point from, Point to, int steps, const std::function<bool(int mouseType, Point at)>& post,
    const SleepMicroseconds& sleep)
{
    if (!post(MouseEventType::mouseMoved, from) || !post(MouseEventType::leftMouseDown, from))
        return false;
    const int count = std::max(steps, 1);
    Point last = from;
    for (int step = 1; step <= count; ++step) {
        if (step > 1)
            sleep(dragStepPauseMicroseconds);
        const auto at = WindowPoints::pointAlongTheWay(from, to, step, count);
        if (!post(MouseEventType::leftMouseDragged, at)) {
            post(MouseEventType::leftMouseUp, last);
            return false;
        }
        last = at;
    }
    sleep(dragStepPauseMicroseconds);
    return post(MouseEventType::leftMouseUp, to);
}

} // namespace orvane::BackgroundNativeEvents
