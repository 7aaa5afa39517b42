#include "core/permissions/permission_drag_assistant_layout.hpp"

#include <algorithm>

namespace orvane::PermissionDragAssistantLayout {

namespace {

bool isConsidered(const WindowServerEntry& entry)
{
    if (!entry.bounds || entry.bounds->size.width <= 0 || entry.bounds->size.height <= 0)
        return false;
    if (entry.layer.value_or(-1) != 0)
        return false;
    return !entry.alpha || *entry.alpha > 0;
}

double overlapArea(const Rect& first, const Rect& second)
{
    const double width = std::min(first.maxX(), second.maxX()) - std::max(first.minX(), second.minX());
    const double height = std::min(first.maxY(), second.maxY()) - std::max(first.minY(), second.minY());
    return width > 0 && height > 0 ? width * height : 0;
}

// The parts of `piece` outside `hole`: up to four rectangles (above, below, left, right).
void subtract(const Rect& piece, const Rect& hole, std::vector<Rect>& remainder)
{
    if (!piece.intersects(hole)) {
        remainder.push_back(piece);
        return;
    }
    const double top = std::max(piece.minY(), hole.minY());
    const double bottom = std::min(piece.maxY(), hole.maxY());
    if (hole.minY() > piece.minY())
        remainder.push_back({{piece.minX(), piece.minY()}, {piece.size.width, hole.minY() - piece.minY()}});
    if (hole.maxY() < piece.maxY())
        remainder.push_back({{piece.minX(), hole.maxY()}, {piece.size.width, piece.maxY() - hole.maxY()}});
    if (hole.minX() > piece.minX())
        remainder.push_back({{piece.minX(), top}, {hole.minX() - piece.minX(), bottom - top}});
    if (hole.maxX() < piece.maxX())
        remainder.push_back({{hole.maxX(), top}, {piece.maxX() - hole.maxX(), bottom - top}});
}

double clamp(double value, double lowest, double highest)
{
    // The lower bound wins when the range is empty (a screen smaller than the panel).
    return std::max(lowest, std::min(value, highest));
}

} // namespace

std::string panelTitle(const std::string& dragAppName)
{
    return "Drag " + dragAppName;
}

std::string instruction(PermissionKind kind, const std::string& dragAppName)
{
    if (kind == PermissionKind::accessibility)
        return "Drag Orvane Computer Use into the list above to allow Accessibility.";
    return "Drag " + dragAppName + " into the list above to allow Screen Recording.";
}

bool isSettingsOwnerName(const std::string& ownerName)
{
    return ownerName == "System Settings" || ownerName == "System Preferences" || ownerName == "Gnome-control-center"
        || ownerName == "gnome-control-center";
}

bool isSettingsApplicationId(const std::string& applicationId)
{
    return applicationId == "com.apple.systempreferences" || applicationId == "com.apple.SystemSettings"
        || applicationId == "org.gnome.Settings" || applicationId == "gnome-control-center";
}

std::optional<SettingsWindow> findSettingsWindow(const std::vector<WindowServerEntry>& windowsFrontToBack)
{
    std::vector<Rect> front;
    for (const auto& entry : windowsFrontToBack) {
        if (!isConsidered(entry))
            continue;
        const Rect& bounds = *entry.bounds;
        if (entry.ownerName && isSettingsOwnerName(*entry.ownerName) && bounds.size.width > minimumSettingsWindowWidth
            && bounds.size.height > minimumSettingsWindowHeight)
            return SettingsWindow{bounds, !isCoveredCompletely(bounds, front)};
        front.push_back(bounds);
    }
    return std::nullopt;
}

bool isCoveredCompletely(const Rect& target, const std::vector<Rect>& front)
{
    std::vector<Rect> remaining;
    if (!target.isEmpty())
        remaining.push_back(target);
    for (const auto& hole : front) {
        if (remaining.empty())
            break;
        std::vector<Rect> next;
        for (const auto& piece : remaining)
            subtract(piece, hole, next);
        remaining = std::move(next);
    }
    return remaining.empty();
}

Rect visibleFrameFor(const Rect& settingsWindow, const std::vector<Rect>& screenVisibleFrames)
{
    if (screenVisibleFrames.empty())
        return defaultVisibleFrame;
    const Rect* best = &screenVisibleFrames.front();
    double bestArea = overlapArea(settingsWindow, *best);
    for (const auto& frame : screenVisibleFrames) {
        const double area = overlapArea(settingsWindow, frame);
        if (area > bestArea) {
            best = &frame;
            bestArea = area;
        }
    }
    return *best;
}

Rect placeNearSettingsWindow(const Rect& settingsWindow, const Rect& visibleFrame)
{
    const double x = std::min(visibleFrame.maxX() - panelWidth - screenInset,
        std::max(settingsWindow.maxX() - panelWidth - settingsWindowInset, visibleFrame.minX() + screenInset));
    const double y = clamp(settingsWindow.maxY() - panelHeight - settingsWindowInset, visibleFrame.minY() + screenInset,
        visibleFrame.maxY() - panelHeight - screenInset);
    return {{x, y}, {panelWidth, panelHeight}};
}

Rect placeAtBottomCentre(const Rect& visibleFrame)
{
    const double centredX = visibleFrame.minX() + (visibleFrame.size.width - panelWidth) / 2;
    const double x = std::min(visibleFrame.maxX() - panelWidth - screenInset, std::max(centredX, visibleFrame.minX() + screenInset));
    const double y = clamp(visibleFrame.maxY() - panelHeight - bottomCentreInset, visibleFrame.minY() + screenInset,
        visibleFrame.maxY() - panelHeight - screenInset);
    return {{x, y}, {panelWidth, panelHeight}};
}

} // namespace orvane::PermissionDragAssistantLayout
