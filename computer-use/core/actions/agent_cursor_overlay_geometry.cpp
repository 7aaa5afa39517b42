#include "core/actions/agent_cursor_overlay_geometry.hpp"

#include <algorithm>
#include <cmath>

namespace orvane::AgentCursorOverlayGeometry {

namespace {

constexpr double badgeAlpha = 0.95;
constexpr double pulseStrokeAlpha = 0.9;
constexpr double highlightFillAlpha = 0.08;
constexpr double highlightStrokeAlpha = 0.85;

// The cubic Bézier coordinate with end points 0 and 1 and inner control values a and b.
double bezier(double a, double b, double t)
{
    const double inverse = 1 - t;
    return 3 * inverse * inverse * t * a + 3 * inverse * t * t * b + t * t * t;
}

} // namespace

OverlayColor withAlpha(OverlayColor color, double alpha)
{
    color.alpha = alpha;
    return color;
}

double idleTimeoutSeconds(double requested)
{
    // A NaN asks for nothing sensible: it gets the shortest idle time, like any small value.
    return std::isnan(requested) ? minimumIdleTimeoutSeconds : std::max(requested, minimumIdleTimeoutSeconds);
}

Rect movePanelFrame(Point pointer)
{
    const double half = overlayCanvasSize / 2;
    return Rect{{pointer.x - half, pointer.y - half}, {overlayCanvasSize, overlayCanvasSize}};
}

Point canvasCentre()
{
    return Point{overlayCanvasSize / 2, overlayCanvasSize / 2};
}

AgentCursorOverlayScene::Badge badge(Point tip)
{
    AgentCursorOverlayScene::Badge badge;
    badge.path = {tip, Point{tip.x, tip.y + 18}, Point{tip.x + 5, tip.y + 13}, Point{tip.x + 13, tip.y + 13}};
    badge.fill = withAlpha(systemBlue, badgeAlpha);
    badge.stroke = withAlpha(white, badgeAlpha);
    badge.lineWidth = badgeLineWidth;
    return badge;
}

PulseStyle pulseStyle(MouseButtonSelection button, int count)
{
    const OverlayColor accent = button == MouseButtonSelection::right ? systemPurple
        : button == MouseButtonSelection::middle                      ? systemTeal
                                                                      : systemBlue;
    const bool multiple = count > 1;
    return PulseStyle{withAlpha(accent, pulseStrokeAlpha), multiple ? 3.0 : 2.2, 0.6, multiple ? 2.8 : 2.2, 0.9, 0.0};
}

double easeOut(double progress)
{
    if (!(progress > 0))
        return 0;
    if (progress >= 1)
        return 1;
    // x(t) rises monotonically on [0, 1]: bisect for the t whose x is the progress.
    double low = 0, high = 1;
    for (int step = 0; step < 60; ++step) {
        const double middle = (low + high) / 2;
        (bezier(0, 0.58, middle) < progress ? low : high) = middle;
    }
    return bezier(0, 1, (low + high) / 2);
}

PulseFrame pulseFrame(const PulseStyle& style, double elapsedSeconds)
{
    const double eased = easeOut(elapsedSeconds / pulseDurationSeconds);
    return PulseFrame{style.startScale + (style.endScale - style.startScale) * eased,
        style.startOpacity + (style.endOpacity - style.startOpacity) * eased};
}

AgentCursorOverlayScene::Ring pulseRing(const PulseStyle& style, double elapsedSeconds, Point centre)
{
    const auto frame = pulseFrame(style, elapsedSeconds);
    return AgentCursorOverlayScene::Ring{centre, pulseRadius * frame.scale, style.lineWidth * frame.scale,
        withAlpha(style.color, style.color.alpha * frame.opacity)};
}

std::optional<Rect> highlightPanelFrame(const Rect& rect)
{
    if (!(rect.size.width > 0) || !(rect.size.height > 0))
        return std::nullopt;
    return Rect{{rect.minX() - highlightMargin, rect.minY() - highlightMargin},
        {rect.size.width + 2 * highlightMargin, rect.size.height + 2 * highlightMargin}};
}

AgentCursorOverlayScene::Frame highlightFrame(Size panel)
{
    const Rect inside{{highlightMargin, highlightMargin},
        {std::max(panel.width - 2 * highlightMargin, 1.0), std::max(panel.height - 2 * highlightMargin, 1.0)}};
    return AgentCursorOverlayScene::Frame{inside, highlightCornerRadius, highlightLineWidth, withAlpha(systemBlue, highlightFillAlpha),
        withAlpha(systemBlue, highlightStrokeAlpha)};
}

} // namespace orvane::AgentCursorOverlayGeometry
