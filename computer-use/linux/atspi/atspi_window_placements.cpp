#include "linux/atspi/atspi_window_placements.hpp"

#include "linux/atspi/atspi_accessibility.hpp"
#include "linux/atspi/atspi_names.hpp"
#include "core/windows/managed_window_matching.hpp"

#include <algorithm>

namespace orvane {

using AtspiNames::accessibleInterface;

AtspiWindowPlacements::AtspiWindowPlacements(AtspiObject::Channel& channel, WindowServer* windowServer, ProcessOfBus pidOfBus)
    : channel_(channel), windowServer_(windowServer), pidOfBus_(std::move(pidOfBus))
{
}

std::optional<std::uint32_t> AtspiWindowPlacements::windowNumberOf(const std::string& busName, const std::string& path)
{
    return placedNumber(busName, path, PlacementRefresh::whenUnknown);
}

std::optional<std::uint32_t> AtspiWindowPlacements::placedNumber(const std::string& busName, const std::string& path, PlacementRefresh refresh)
{
    if (!windowServer_)
        return std::nullopt;
    const auto numberIn = [&](const std::vector<WindowPlacement>& windows) -> std::optional<std::optional<std::uint32_t>> {
        for (const auto& window : windows) {
            if (window.path == path)
                return window.number;
        }
        return std::nullopt;
    };
    if (auto known = numberIn(windowPlacements(busName)))
        return *known;
    if (refresh == PlacementRefresh::never)
        return std::nullopt;
    // A window that registered since the places were read (a dialog that has just mapped).
    forgetWindowPlacements(busName);
    return numberIn(windowPlacements(busName)).value_or(std::nullopt);
}

void AtspiWindowPlacements::forgetWindowPlacements(const std::string& busName)
{
    std::lock_guard guard(lock_);
    windowsByBus_.erase(busName);
}

bool AtspiWindowPlacements::isManagedTopLevel(const std::optional<AtspiRole>& role, const std::string& busName, const std::string& path,
    PlacementRefresh refresh)
{
    // GTK 4 exports some dialogs (the file chooser) as a top-level filler or panel.
    if (!role || (*role != ATSPI_ROLE_FILLER && *role != ATSPI_ROLE_PANEL) || path == AtspiNames::rootPath)
        return false;
    return placedNumber(busName, path, refresh).has_value();
}

std::optional<AtspiWindowPlacements::FocusedTopLevel> AtspiWindowPlacements::keyboardFocusedWindow(const std::string& busName,
    const ElementList& windows)
{
    if (!windowServer_)
        return std::nullopt;
    const auto focus = windowServer_->keyboardFocus();
    if (!focus)
        return std::nullopt;
    const auto findIn = [&](const std::vector<WindowPlacement>& placements) -> std::optional<Element> {
        for (const auto& placement : placements) {
            if (placement.number != focus->number)
                continue;
            for (const auto& window : windows) {
                if (window.as<AtspiElementReference>()->path() == placement.path)
                    return window;
            }
        }
        return std::nullopt;
    };
    if (auto window = findIn(windowPlacements(busName)))
        return FocusedTopLevel{std::move(window), false};
    const auto owner = windowServer_->windowEntry(focus->number);
    const bool ours = owner && owner->ownerPid && owner->ownerPid == pidOfBus_(busName);
    if (!ours)
        return FocusedTopLevel{std::nullopt, false};
    forgetWindowPlacements(busName);
    if (auto window = findIn(windowPlacements(busName)))
        return FocusedTopLevel{std::move(window), false};
    // One of the application's windows has the focus but cannot be told apart: its states decide.
    return FocusedTopLevel{std::nullopt, true};
}

std::vector<AtspiWindowPlacements::WindowPlacement> AtspiWindowPlacements::windowPlacements(const std::string& busName)
{
    const auto now = std::chrono::steady_clock::now();
    {
        std::lock_guard guard(lock_);
        auto cached = windowsByBus_.find(busName);
        if (cached != windowsByBus_.end()
            && now - cached->second.readAt < std::chrono::milliseconds(AtspiAccessibility::windowPlacementLifetimeMilliseconds))
            return cached->second.windows;
    }
    std::vector<WindowPlacement> placements;
    if (windowServer_) {
        const auto managed = windowServer_->windowList(WindowListOption::allWindows).value_or(std::vector<WindowServerEntry>{});
        AtspiObject root(channel_, AtspiElementReference(busName, AtspiNames::rootPath));
        for (const auto& child : root.children().value_or(ElementList{}))
            placements.push_back(placementOf(busName, child.as<AtspiElementReference>()->path(), managed));
    }
    std::lock_guard guard(lock_);
    // Applications that went away leave nothing behind for long.
    std::erase_if(windowsByBus_, [&](const auto& entry) {
        return now - entry.second.readAt >= std::chrono::milliseconds(AtspiAccessibility::windowPlacementLifetimeMilliseconds);
    });
    windowsByBus_[busName] = ApplicationWindows{now, placements};
    return placements;
}

AtspiWindowPlacements::WindowPlacement AtspiWindowPlacements::placementOf(const std::string& busName, const std::string& path,
    const std::vector<WindowServerEntry>& managed)
{
    using namespace ManagedWindowMatching;
    WindowPlacement placement{path, std::nullopt, {}};
    const auto pid = pidOfBus_(busName);
    if (!pid)
        return placement;
    AtspiObject window(channel_, AtspiElementReference(busName, path));
    const auto frame = window.extents();
    const auto title = window.stringProperty(accessibleInterface, "Name");
    AccessibilityWindowFacts facts{*pid, title, frame, FrameOrigin::screen};
    auto match = matchingWindow(managed, facts);
    if (!match && frame && frame->origin == Point{0, 0}) {
        facts.frameOrigin = FrameOrigin::window;
        match = matchingWindow(managed, facts);
        if (match && match->bounds && isWindowRelative(*frame, *match->bounds))
            placement.offset = windowRelativeOrigin(*frame, *match->bounds);
    }
    if (match)
        placement.number = match->number;
    return placement;
}

std::optional<std::string> AtspiWindowPlacements::topLevelWindowOf(const std::string& busName, const std::string& path)
{
    std::vector<std::string> visited;
    std::string current = path;
    std::optional<std::string> window;
    for (int depth = 0; depth < AtspiAccessibility::hitTestDepthLimit && !window; ++depth) {
        {
            std::lock_guard guard(lock_);
            if (auto known = windowOfElement_.find({busName, current}); known != windowOfElement_.end()) {
                window = known->second;
                break;
            }
        }
        AtspiObject object(channel_, AtspiElementReference(busName, current));
        const auto parent = object.parent();
        const auto* parentReference = parent ? parent->as<AtspiElementReference>() : nullptr;
        if (!parentReference || parentReference->busName() != busName)
            return std::nullopt;
        visited.push_back(current);
        if (parentReference->path() == AtspiNames::rootPath)
            window = current;
        current = parentReference->path();
    }
    if (!window)
        return std::nullopt;
    std::lock_guard guard(lock_);
    if (windowOfElement_.size() + visited.size() > AtspiAccessibility::elementWindowRecordLimit)
        windowOfElement_.clear();
    for (const auto& element : visited)
        windowOfElement_[{busName, element}] = *window;
    return window;
}

Point AtspiWindowPlacements::extentsOffset(const std::string& busName, const std::string& path)
{
    if (!windowServer_)
        return {};
    const auto windows = windowPlacements(busName);
    const bool anyMoved = std::any_of(windows.begin(), windows.end(), [](const WindowPlacement& window) { return window.offset != Point{}; });
    if (!anyMoved)
        return {};
    auto offsetOf = [&](const std::string& windowPath) {
        for (const auto& window : windows) {
            if (window.path == windowPath)
                return window.offset;
        }
        return Point{};
    };
    if (windows.size() == 1)
        return windows.front().offset;
    const auto window = topLevelWindowOf(busName, path);
    return window ? offsetOf(*window) : Point{};
}

} // namespace orvane
