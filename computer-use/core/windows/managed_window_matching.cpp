#include "core/windows/managed_window_matching.hpp"

#include <cmath>

namespace orvane::ManagedWindowMatching {

namespace {

bool near(double first, double second)
{
    return std::abs(first - second) <= frameTolerancePoints;
}

bool sizesMatch(const Size& first, const Size& second)
{
    return near(first.width, second.width) && near(first.height, second.height);
}

bool withinMargin(double inner, double outer)
{
    return inner - outer >= -frameTolerancePoints && inner - outer <= decorationMarginPoints;
}

// The frame is the client area with the window manager's decoration around it.
bool decoratesClientArea(const Rect& client, const Rect& frame)
{
    return withinMargin(client.minX(), frame.minX()) && withinMargin(client.minY(), frame.minY())
        && withinMargin(frame.maxX(), client.maxX()) && withinMargin(frame.maxY(), client.maxY());
}

// The window-relative frame fills the client area but for margins of a decoration's size.
bool fitsClientArea(const Size& client, const Size& frame)
{
    return withinMargin(client.width, frame.width) && withinMargin(client.height, frame.height)
        && client.width - frame.width <= 2 * decorationMarginPoints && client.height - frame.height <= 2 * decorationMarginPoints;
}

bool boundsMatch(const WindowServerEntry& entry, const Rect& frame, FrameOrigin origin)
{
    if (!entry.bounds)
        return false;
    if (origin == FrameOrigin::window)
        return fitsClientArea(entry.bounds->size, frame.size);
    const bool sameRectangle = near(entry.bounds->origin.x, frame.origin.x) && near(entry.bounds->origin.y, frame.origin.y)
        && sizesMatch(entry.bounds->size, frame.size);
    return sameRectangle || decoratesClientArea(*entry.bounds, frame);
}

template <typename Keep> std::vector<WindowServerEntry> filtered(const std::vector<WindowServerEntry>& entries, Keep keep)
{
    std::vector<WindowServerEntry> kept;
    for (const auto& entry : entries) {
        if (keep(entry))
            kept.push_back(entry);
    }
    return kept;
}

} // namespace

std::optional<WindowServerEntry> matchingWindow(const std::vector<WindowServerEntry>& windows, const AccessibilityWindowFacts& facts)
{
    auto candidates = filtered(windows, [&](const WindowServerEntry& entry) { return entry.number && entry.ownerPid == facts.pid; });
    if (facts.title && !facts.title->empty()) {
        auto titled = filtered(candidates, [&](const WindowServerEntry& entry) { return entry.title == facts.title; });
        if (!titled.empty())
            candidates = std::move(titled);
    }
    if (facts.frame)
        candidates
            = filtered(candidates, [&](const WindowServerEntry& entry) { return boundsMatch(entry, *facts.frame, facts.frameOrigin); });
    if (candidates.size() != 1)
        return std::nullopt;
    return candidates.front();
}

bool isWindowRelative(const Rect& accessibilityFrame, const Rect& managedBounds)
{
    const bool atOrigin = accessibilityFrame.origin == Point{0, 0};
    const bool managedElsewhere = !near(managedBounds.origin.x, 0) || !near(managedBounds.origin.y, 0);
    return atOrigin && managedElsewhere && fitsClientArea(managedBounds.size, accessibilityFrame.size);
}

Point windowRelativeOrigin(const Rect& accessibilityFrame, const Rect& managedBounds)
{
    return {managedBounds.origin.x + (managedBounds.size.width - accessibilityFrame.size.width) / 2,
        managedBounds.origin.y + (managedBounds.size.height - accessibilityFrame.size.height) / 2};
}

std::optional<WindowServerEntry> topmostWindowAt(const std::vector<WindowServerEntry>& frontToBack, Point point)
{
    for (const auto& entry : frontToBack) {
        if (!entry.number || !entry.bounds || entry.isOnScreen == false || entry.alpha.value_or(1) <= 0)
            continue;
        if (entry.bounds->contains(point))
            return entry;
    }
    return std::nullopt;
}

} // namespace orvane::ManagedWindowMatching
