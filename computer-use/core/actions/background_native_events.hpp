#pragma once
// Mouse input posted to one process and addressed to one of its windows, without moving the
// real pointer or changing focus: clicks, moves, scrolls and drags made from a private event
// source. Every operation answers whether each of its events could be created and posted.
// Runs on the request thread and blocks it for the pauses between events.

#include "core/actions/action_argument_validation.hpp"
#include "platform/geometry.hpp"
#include "platform/event_poster.hpp"

#include <cstdint>
#include <functional>
#include <optional>

namespace orvane::BackgroundNativeEvents {

inline constexpr int windowUnderMousePointerFieldRawValue = EventField::windowUnderMousePointer;
inline constexpr int windowUnderMousePointerHandlingFieldRawValue = EventField::windowUnderMousePointerThatCanHandleThisEvent;
inline constexpr int targetUnixProcessIDFieldRawValue = EventField::targetUnixProcessID;
// Pause after each background drag step.
inline constexpr std::int64_t dragStepPauseMicroseconds = 12000;

using SleepMicroseconds = std::function<void(std::int64_t microseconds)>;

std::optional<EventSource> makePrivateEventSource(EventPoster& events);
void bindWindowTarget(InputEvent& event, std::uint32_t windowId, std::int32_t pid);

// Down and up event types and the button number of a mouse button.
int mouseDownType(MouseButtonSelection button);
int mouseUpType(MouseButtonSelection button);
int mouseButtonNumber(MouseButtonSelection button);

bool postBackgroundClick(EventPoster& events, const SleepMicroseconds& sleep, Point at, MouseButtonSelection button, int clickCount,
    std::uint64_t modifiers, std::int32_t pid, std::uint32_t windowId, std::int64_t interEventPauseMicroseconds);
bool postBackgroundMouseMove(EventPoster& events, Point to, std::int32_t pid, std::uint32_t windowId);
bool postBackgroundScroll(EventPoster& events, Point at, std::int32_t wheel1, std::int32_t wheel2, std::int32_t pid, std::uint32_t windowId);
bool postBackgroundDrag(EventPoster& events, const SleepMicroseconds& sleep, Point from, Point to, std::int32_t pid, std::uint32_t windowId,
    int steps);

// The drag sequence over a post(type, point) callback that answers whether posting worked:
// move and press at from, `steps` dragged events along the way, release at the end (or at
// the last good point when a dragged event failed).
bool executeBackgroundDragSequence(Point from, Point to, int steps, const std::function<bool(int mouseType, Point at)>& post,
    const SleepMicroseconds& sleep);

} // namespace orvane::BackgroundNativeEvents
