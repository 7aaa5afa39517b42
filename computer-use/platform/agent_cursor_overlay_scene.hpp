#pragma once
// One frame of the agent cursor overlay as the drawing surface receives it: the panel's frame in
// global display coordinates and the shapes drawn on it, fully resolved. Plain values.

#include "platform/geometry.hpp"

#include <array>
#include <optional>

namespace orvane {

// Colour components from 0 to 1.
struct OverlayColor {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;
    bool operator==(const OverlayColor&) const = default;
};

// One frame of the overlay, fully resolved.
struct AgentCursorOverlayScene {
    struct Badge {
        // Tip first; the path is closed back to the tip.
        std::array<Point, 4> path;
        OverlayColor fill;
        OverlayColor stroke;
        double lineWidth = 0;
        bool operator==(const Badge&) const = default;
    };
    struct Ring {
        Point centre;
        // Radius and line width with the animation's scale applied.
        double radius = 0;
        double lineWidth = 0;
        // The stroke colour with the animation's opacity applied.
        OverlayColor stroke;
        bool operator==(const Ring&) const = default;
    };
    struct Frame {
        Rect rect;
        double cornerRadius = 0;
        double lineWidth = 0;
        OverlayColor fill;
        OverlayColor stroke;
        bool operator==(const Frame&) const = default;
    };

    // Global display coordinates.
    Rect panelFrame;
    // Drawn in this order: highlight, badge, ring.
    std::optional<Frame> highlight;
    std::optional<Badge> badge;
    std::optional<Ring> pulse;
    bool operator==(const AgentCursorOverlayScene&) const = default;
};

} // namespace orvane
