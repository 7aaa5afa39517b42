#pragma once
// Who would receive foreground input: whether the target window is the focused one, and the
// recipient of a pointer event at a point (the focused application's focused window, or the
// window under the point). Foreground pointer and keyboard actions check these before and
// while they post events. Each check reads the accessibility service and the window server
// afresh, as one moment (a read scope: an attribute the check needs twice is asked once); the
// window candidates of the target are read at most once per delivery.

#include "core/protocol/desktop_services.hpp"
#include "core/snapshot/snapshot.hpp"
#include "core/actions/synthetic_mouse_click_delivery.hpp"
#include "core/windows/window_candidate.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

// Whether the snapshot's window has the keyboard focus. When the window server tells which
// window has it, that window must be the snapshot's (a dialog in front of it, or its parent, is
// not). Otherwise the focused system window must be the snapshot's window, by number or by an
// overlap of at least three quarters of the smaller frame.
bool isTargetWindowFocused(const DesktopServices& services, const Snapshot& snapshot);

// The other window of the snapshot's application that has the keyboard focus and is a dialog
// (transient for another window), when the window server tells; keys sent now would reach it,
// and bringing the snapshot's window forward would put that window behind its dialog.
std::optional<WindowServerEntry> focusedDialogOfApplication(const DesktopServices& services, const Snapshot& snapshot);

// "window_not_focused" message of foreground input whose window could not be brought forward.
std::string keyboardFocusFailureMessage(const std::string& appName);

// The recipient checks of one delivery, sharing its lazily read window candidates.
class SyntheticClickRecipients {
public:
    using RecipientObservation = SyntheticMouseClickDelivery::RecipientObservation;

    SyntheticClickRecipients(const DesktopServices& services, std::int32_t selfPid);

    // The focused application's focused window.
    RecipientObservation focusedSyntheticClickRecipient(std::int32_t targetPID);
    // The window of the element under the point; the provider's own overlay is seen through.
    RecipientObservation hitTestSyntheticClickRecipient(Point at, std::int32_t targetPID);

private:
    RecipientObservation windowRecipient(const Element& window, std::int32_t pid, std::int32_t targetPID);

    const DesktopServices& services_;
    std::int32_t selfPid_;
    std::optional<std::vector<WindowCandidate>> candidates_;
};

// Before foreground pointer input at a point: throws "window_not_focused" unless the target
// window is focused and is the recipient at the point.
void requireSyntheticPointerRecipient(const DesktopServices& services, std::int32_t selfPid, const Snapshot& snapshot, Point at,
    const std::string& action);

} // namespace orvane
