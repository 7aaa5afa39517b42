#pragma once
// A scripted desktop for window, capture, perception and action tests: every service of
// DesktopServices backed by its scripted implementation, on virtual time.

#include "core/apps/app_inventory.hpp"
#include "core/protocol/desktop_services.hpp"
#include "core/protocol/provider_error.hpp"
#include "scripted/scripted_accessibility.hpp"
#include "scripted/scripted_clock.hpp"
#include "scripted/scripted_cursor_overlay.hpp"
#include "scripted/scripted_event_poster.hpp"
#include "scripted/scripted_image_codec.hpp"
#include "scripted/scripted_main_loop.hpp"
#include "scripted/scripted_pasteboard.hpp"
#include "scripted/scripted_permissions.hpp"
#include "scripted/scripted_screen_capture.hpp"
#include "scripted/scripted_window_server.hpp"
#include "scripted/scripted_workspace.hpp"

#include <gtest/gtest.h>

namespace orvane::testing {

class ScriptedDesktopTest : public ::testing::Test {
protected:
    static constexpr std::int32_t selfPid = 999;

    DesktopServices services()
    {
        DesktopServices services{&windows_, &accessibility_, &windows_, &capture_, &codec_, &permissions_, &workspace_, &clock_, {}};
        services.events = &events_;
        services.pasteboard = &pasteboard_;
        services.overlay = &overlay_;
        services.mainLoop = &mainLoop_;
        return services;
    }

    // The error code and message a call throws, or "no error".
    template <typename Call> static std::string errorOf(Call&& call)
    {
        try {
            call();
        } catch (const ProviderError& error) {
            return error.code() + ": " + error.message();
        }
        return "no error";
    }

    // Declared first so that captures and recognitions left running end before the services go.
    ScriptedClock clock_;
    ScriptedWindowServer windows_;
    ScriptedAccessibility accessibility_;
    ScriptedImageCodec codec_;
    ScriptedPermissions permissions_;
    ScriptedWorkspace workspace_;
    ScriptedScreenCapture capture_;
    ScriptedEventPoster events_;
    ScriptedPasteboard pasteboard_;
    ScriptedCursorOverlay overlay_;
    // Overlay and pasteboard work posted to the main loop runs when the test runs the loop.
    ScriptedMainLoop mainLoop_;
    AppInventory apps_{workspace_, selfPid};
};

} // namespace orvane::testing
