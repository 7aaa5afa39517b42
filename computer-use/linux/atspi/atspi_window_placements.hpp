#pragma once
// Where an application's top-level accessibility windows are: the managed window (WindowServer)
// that uniquely matches each (process, then title, then frame) and how far the extents it reports
// are from the screen's (GTK 4 on X11 reports every extent relative to its window, the window
// itself at 0,0). The places of an application's windows are read together and kept for
// AtspiAccessibility::windowPlacementLifetimeMilliseconds; the top-level window of an element,
// found by walking up its parents, is kept for as long as the record holds fewer than
// AtspiAccessibility::elementWindowRecordLimit elements.
//
// Any request thread may ask; the kept places and windows are guarded by the record's own lock,
// never held across a call.

#include "linux/atspi/atspi_object.hpp"
#include "platform/geometry.hpp"
#include "platform/accessibility_service.hpp"
#include "platform/window_server.hpp"

#include <atspi/atspi-constants.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvane {

class AtspiWindowPlacements {
public:
    // The process of the application on a bus, when it can be told.
    using ProcessOfBus = std::function<std::optional<std::int32_t>(const std::string& busName)>;

    // Without a window server, windows have no number and no offset.
    AtspiWindowPlacements(AtspiObject::Channel& channel, WindowServer* windowServer, ProcessOfBus pidOfBus);

    // Where one top-level accessibility window is: its managed window and how far its reported
    // extents are from the screen's.
    struct WindowPlacement {
        std::string path;
        std::optional<std::uint32_t> number;
        Point offset;
    };
    std::vector<WindowPlacement> windowPlacements(const std::string& busName);
    // How far the element's reported extents are from the screen's: its window's offset.
    Point extentsOffset(const std::string& busName, const std::string& path);
    // The managed window of a top-level accessibility window, when one matches it; the places are
    // read again when the window is not among them (it registered since).
    std::optional<std::uint32_t> windowNumberOf(const std::string& busName, const std::string& path);
    enum class PlacementRefresh { never, whenUnknown };
    std::optional<std::uint32_t> placedNumber(const std::string& busName, const std::string& path, PlacementRefresh refresh);
    void forgetWindowPlacements(const std::string& busName);
    // Whether an object of a role that is not a window's is a top-level window all the same: a
    // filler or panel child of the application that a managed window shows.
    bool isManagedTopLevel(const std::optional<AtspiRole>& role, const std::string& busName, const std::string& path,
        PlacementRefresh refresh);
    // Which of the application's windows has the keyboard focus, by the window server; absent when
    // the server cannot tell. `window` is absent when none of them has it; then
    // `mayBeActiveWindow` says that one of the application's windows has it all the same (one
    // whose place is ambiguous), so its ACTIVE state may tell which.
    struct FocusedTopLevel {
        std::optional<Element> window;
        bool mayBeActiveWindow = false;
    };
    std::optional<FocusedTopLevel> keyboardFocusedWindow(const std::string& busName, const ElementList& windows);
    // The path of the top-level window that holds the element, by its parents.
    std::optional<std::string> topLevelWindowOf(const std::string& busName, const std::string& path);

private:
    struct ApplicationWindows {
        std::chrono::steady_clock::time_point readAt;
        std::vector<WindowPlacement> windows;
    };
    WindowPlacement placementOf(const std::string& busName, const std::string& path, const std::vector<WindowServerEntry>& managed);

    AtspiObject::Channel& channel_;
    WindowServer* const windowServer_;
    const ProcessOfBus pidOfBus_;
    std::mutex lock_;
    std::map<std::string, ApplicationWindows> windowsByBus_;
    std::map<std::pair<std::string, std::string>, std::string> windowOfElement_;
};

} // namespace orvane
