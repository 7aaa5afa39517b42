#pragma once
// Bringing an application's window forward and finding the window to work on. recoverWindow
// activates the application, raises the target window and waits (WindowFocusSettling, 2 s)
// until the window is really in front; focusedWindow finds the usable accessibility window,
// recovering first when the request allows it, and otherwise fails with the diagnosis of why
// there is none. Runs on the request thread; every wait is a sleep of the injected clock.

#include "core/apps/app_descriptor.hpp"
#include "core/protocol/desktop_services.hpp"
#include "core/windows/window_focus_settling.hpp"

#include <cstdint>
#include <optional>

namespace orvane::WindowRecovery {

inline constexpr double recoveryTimeoutSeconds = 2.0;
inline constexpr double recoveryPollIntervalSeconds = 0.05;
inline constexpr double recoveryReassertIntervalSeconds = 0.35;
// After a window became ready, a little more time for the application to draw it.
inline constexpr double readySettleSeconds = 0.05;
inline constexpr int blockedAccessibilityRetryTimeoutMs = 1500;
inline constexpr int blockedAccessibilityRetryIntervalMs = 100;

// What the recovered window is for. Input needs only the window the input reaches; an
// observation also needs it drawn.
enum class RecoveryUse { observation, input };

// Activates, raises and waits; sleeps readySettleSeconds more when the window became ready,
// except for input where the window server tells the keyboard focus: readiness was then judged
// by the server's focus, which is all input needs.
WindowFocusSettling::Outcome recoverWindow(const DesktopServices& services, const AppDescriptor& app, std::optional<std::uint32_t> windowId,
    std::optional<Rect> windowBounds, RecoveryUse use = RecoveryUse::observation);

// Un-minimises, raises and focuses the requested window (or the focused or first window).
void raiseTargetWindow(AccessibilityService& accessibility, const Element& appElement, std::optional<std::uint32_t> windowId,
    std::optional<Rect> windowBounds);

bool isRecoveredWindowReady(const DesktopServices& services, const AppDescriptor& app, std::optional<std::uint32_t> windowId);

// Throws ProviderError with the diagnosis when there is no usable window.
Element focusedWindow(const DesktopServices& services, const Element& appElement, const AppDescriptor& app, bool allowRecovery,
    std::optional<std::uint32_t> windowId);

} // namespace orvane::WindowRecovery
