#pragma once
// DesktopServices gathers the platform services that window selection, capture, text
// recognition and the desktop methods use, so that one value can be passed down from main.
// The services are owned by the caller and outlive every user; the observation services must be
// set; openBundle may be empty (then recovery does not reopen the application), and the
// action services below it may be null.

#include "core/protocol/desktop_wording.hpp"
#include "platform/accessibility_service.hpp"
#include "platform/agent_cursor_overlay.hpp"
#include "platform/application_lifecycle.hpp"
#include "platform/application_activation.hpp"
#include "platform/clock.hpp"
#include "platform/event_poster.hpp"
#include "platform/image_codec.hpp"
#include "platform/main_loop.hpp"
#include "platform/pasteboard.hpp"
#include "platform/permissions.hpp"
#include "platform/screen_capture.hpp"
#include "platform/window_server.hpp"
#include "platform/workspace.hpp"
#include "core/protocol/step_trace.hpp"

#include <functional>
#include <string>

namespace orvane {

struct DesktopServices {
    WindowServer* windowServer = nullptr;
    AccessibilityService* accessibility = nullptr;
    ApplicationActivation* activation = nullptr;
    ScreenCapture* screenCapture = nullptr;
    ImageCodec* imageCodec = nullptr;
    Permissions* permissions = nullptr;
    Workspace* workspace = nullptr;
    Clock* clock = nullptr;
    // Opens an application by its bundle id (the app launch code); empty when not available.
    std::function<void(const std::string& bundleId)> openBundle{};
    // Input for actions; null where the build has none (then actions that need them say so).
    EventPoster* events = nullptr;
    Pasteboard* pasteboard = nullptr;
    // The cursor overlay, drawn on the main loop; either may be null (then nothing is shown).
    AgentCursorOverlay* overlay = nullptr;
    MainLoop* mainLoop = nullptr;
    // Launching and terminating applications; null where the build has none (then the methods
    // that need it say so).
    ApplicationLifecycle* lifecycle = nullptr;
    // How error messages name the platform's settings and desktop; null keeps the system's own
    // texts (DesktopWording::system()).
    const DesktopWording* wording = nullptr;
    // Timing of each request's steps, for finding where its time goes; null (the default)
    // measures nothing.
    StepTrace* stepTrace = nullptr;

    const DesktopWording& desktopWording() const { return wording ? *wording : DesktopWording::system(); }

    void sleepSeconds(double seconds) const;
    void sleepMilliseconds(int milliseconds) const;
};

} // namespace orvane
