#include "linux/atspi/atspi_focused_element.hpp"

#include "linux/atspi/atspi_accessibility.hpp"

namespace orvane {

AtspiFocusedElement::AtspiFocusedElement(AtspiObject::Channel& channel, AtspiFocusTracker& tracker, AtspiWindowPlacements& windows,
    Search search)
    : channel_(channel), tracker_(tracker), windows_(windows), search_(std::move(search))
{
}

bool AtspiFocusedElement::isFocused(const std::string& busName, const std::string& path)
{
    return AtspiObject(channel_, busName, path).states().value_or(AtspiReplies::States{}).test(ATSPI_STATE_FOCUSED);
}

std::optional<Element> AtspiFocusedElement::lastFocusedInActiveWindow()
{
    const auto last = tracker_.lastFocused();
    if (last && isFocused(last->first, last->second) && isInActiveWindow(last->first, last->second))
        return AtspiElementReference::element(last->first, last->second);
    return std::nullopt;
}

bool AtspiFocusedElement::isInActiveWindow(const std::string& busName, const std::string& path)
{
    const auto window = windows_.topLevelWindowOf(busName, path);
    if (!window)
        return false;
    return AtspiObject(channel_, busName, *window).states().value_or(AtspiReplies::States{}).test(ATSPI_STATE_ACTIVE);
}

std::optional<Element> AtspiFocusedElement::focusedElement(const std::string& busName)
{
    if (const auto path = tracker_.focusedPath(busName); path && isFocused(busName, *path))
        return AtspiElementReference::element(busName, *path);
    const auto now = std::chrono::steady_clock::now();
    const auto events = tracker_.eventCount();
    std::optional<FocusSearch> recent;
    {
        std::lock_guard guard(lock_);
        if (auto kept = focusSearchesByBus_.find(busName); kept != focusSearchesByBus_.end() && kept->second.focusEvents == events
            && now - kept->second.at < std::chrono::milliseconds(AtspiAccessibility::focusSearchLifetimeMilliseconds))
            recent = kept->second;
    }
    if (recent && !recent->path)
        return std::nullopt;
    if (recent && isFocused(busName, *recent->path))
        return AtspiElementReference::element(busName, *recent->path);
    auto searched = search_(busName);
    {
        std::lock_guard guard(lock_);
        auto& kept = focusSearchesByBus_[busName];
        kept = {now, events, std::nullopt};
        if (searched)
            kept.path = searched->as<AtspiElementReference>()->path();
    }
    return searched;
}

} // namespace orvane
