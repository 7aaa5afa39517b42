#pragma once
// Input to an application without accessibility (a window-only snapshot): with no tree to ask,
// the window server says which window receives a foreground pointer event (the window with the
// keyboard focus, then the window under the point), and background delivery is unavailable,
// since no tree could confirm it and such programs commonly ignore events sent to their windows
// (xterm does by default). Whether the window has the keyboard focus, and when a recovery is
// done, the window server tells for every application (isTargetWindowFocused,
// WindowRecovery). Each check reads the window server afresh. Runs on the request thread.

#include "core/actions/delivery_outcome.hpp"
#include "core/protocol/desktop_services.hpp"
#include "core/snapshot/snapshot.hpp"
#include "core/actions/synthetic_mouse_click_delivery.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace orvane::WindowOnlyDelivery {

// The detail and escalation reasons of the background refusal.
inline constexpr const char* backgroundUnavailableReason
    = "the application exports no accessibility tree; its input can only be delivered in the foreground";
inline constexpr const char* foregroundEscalationReason = "application_without_accessibility";

// Whether the application of this process exports no accessibility at all, while the service
// answers (a service that does not answer tells nothing).
bool hasNoAccessibility(AccessibilityService& accessibility, std::int32_t pid);

// The background step of every action on a window-only snapshot: refused in background mode,
// the foreground in auto mode.
BackgroundNativeAttempt backgroundAttempt();

// The window with the keyboard focus as a recipient: dismissed when no window has it,
// unavailable when its owner cannot be told.
SyntheticMouseClickDelivery::RecipientObservation focusedRecipient(WindowServer& windowServer);
// The front-most visible window under the point that is not the provider's own.
SyntheticMouseClickDelivery::RecipientObservation hitTestRecipient(WindowServer& windowServer, Point at, std::int32_t selfPid);
// The on-screen windows as the recipient checks stack them, front to back; absent when the window
// server does not answer.
std::optional<std::vector<SyntheticMouseClickDelivery::WindowLayerEntry>> onScreenLayers(WindowServer& windowServer);
// The recipient of a pointer event at the point, as a foreground click fences it: the focused
// window, and when that is the target, the window under the point (unavailable when there is
// none there).
SyntheticMouseClickDelivery::RecipientObservation pointerRecipient(WindowServer& windowServer,
    const SyntheticMouseClickDelivery::Recipient& target, Point at, std::int32_t selfPid);

} // namespace orvane::WindowOnlyDelivery
