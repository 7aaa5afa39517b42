#pragma once
// An application's focused object: the object that last announced focus in it (AtspiFocusTracker)
// while it still holds the FOCUSED state, else what a search of its windows found (a pipelined
// walk, AtspiFocusSearch, which the owner runs). A search's answer, the object or none, stands
// for AtspiAccessibility::focusSearchLifetimeMilliseconds unless a focus event arrives meanwhile,
// and the object it found must still be focused.
//
// Any request thread may ask; the searches kept are guarded by the record's own lock, never held
// across a call.

#include "linux/atspi/atspi_focus_tracker.hpp"
#include "linux/atspi/atspi_object.hpp"
#include "linux/atspi/atspi_window_placements.hpp"
#include "platform/accessibility_service.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace orvane {

class AtspiFocusedElement {
public:
    // Finds the focused object of the application on a bus by walking its windows.
    using Search = std::function<std::optional<Element>(const std::string& busName)>;

    AtspiFocusedElement(AtspiObject::Channel& channel, AtspiFocusTracker& tracker, AtspiWindowPlacements& windows, Search search);

    // The object that announced focus last, of any application, while it still holds it in an
    // active window. Chromium keeps the focused state of its page's field when another
    // application's window becomes active, so the state alone does not tell.
    std::optional<Element> lastFocusedInActiveWindow();
    std::optional<Element> focusedElement(const std::string& busName);
    // Whether the top-level window holding the object is the active one.
    bool isInActiveWindow(const std::string& busName, const std::string& path);

private:
    // The focused object's path a search found (or nothing: none found), while it stands.
    struct FocusSearch {
        std::chrono::steady_clock::time_point at;
        std::uint64_t focusEvents = 0;
        std::optional<std::string> path;
    };
    bool isFocused(const std::string& busName, const std::string& path);

    AtspiObject::Channel& channel_;
    AtspiFocusTracker& tracker_;
    AtspiWindowPlacements& windows_;
    const Search search_;
    std::mutex lock_;
    std::map<std::string, FocusSearch> focusSearchesByBus_;
};

} // namespace orvane
