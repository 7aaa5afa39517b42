#pragma once
// Bringing an application forward through the window manager: un-hiding (un-minimising) its
// windows and activating it with all its windows raised, or raising one window alone. Requests are sent and not waited
// for; the caller polls the window server and the accessibility service to see their effect.
// Calls never throw; a request the desktop refuses has no effect. Safe from any thread.

#include <cstdint>
#include <optional>

namespace orvane {

class ApplicationActivation {
public:
    virtual ~ApplicationActivation() = default;

    virtual void unhide(std::int32_t pid) = 0;
    // Raises every window of the process and gives focus to `preferredWindow` when it is one
    // of them, else to its front-most normal window.
    virtual void activateAllWindows(std::int32_t pid, std::optional<std::uint32_t> preferredWindow) = 0;
    // Puts one window (by number) above the others without activating its application.
    virtual void raiseWindow(std::uint32_t window) = 0;
};

} // namespace orvane
