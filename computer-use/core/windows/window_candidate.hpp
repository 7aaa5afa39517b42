#pragma once
// The two views of an application's windows that window selection reconciles: a
// WindowCandidate is one window-server window of the process, an AccessibilityWindow one
// accessibility window as seen for selection. Plain immutable values.

#include "platform/geometry.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace orvane {

struct WindowCandidate {
    std::uint32_t windowId = 0;
    std::int64_t layer = 0;
    Rect bounds;
    std::optional<std::string> title;
    // 1 when the server reported none.
    double alpha = 1;
    bool isOnScreen = false;
    std::optional<std::int64_t> sharingState;
    // Whether the window is on any desktop (Space); absent when unknown.
    std::optional<bool> isOnAnySpace;
    // The window is a Stage Manager thumbnail.
    bool isStaged = false;

    static constexpr std::int64_t normalLayerBonus = 1'000'000'000;
    static constexpr std::int64_t titleBonus = 10'000'000;
    static constexpr std::int64_t onScreenBonus = 1'000'000;
    static constexpr std::int64_t opaqueBonus = 100'000;
    static constexpr double opaqueAlpha = 0.99;

    // The title is present and not empty once white space and line breaks are trimmed.
    bool hasNonEmptyTitle() const;
    // The area, plus bonuses for layer 0, a title, being on screen and being opaque.
    std::int64_t score() const;
    bool operator==(const WindowCandidate&) const = default;
};

struct AccessibilityWindow {
    // "AXWindowNumber".
    std::optional<std::uint32_t> windowId;
    // The element's absolute frame.
    std::optional<Rect> frame;
    // "AXMinimized"; false when unreadable.
    bool isMinimized = false;
    bool operator==(const AccessibilityWindow&) const = default;
};

} // namespace orvane
