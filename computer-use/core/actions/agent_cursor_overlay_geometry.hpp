#pragma once
// What the agent cursor overlay draws, as pure functions: the panel frames for a move, a click
// and a highlight in global display coordinates (top-left origin), the arrow badge, the click
// pulse's colour, width and growth with its eased animation, and the highlight frame. Canvas
// coordinates have their origin at the panel's top-left corner with y growing downwards.
// The drawing backend translates a scene into its own calls and decides nothing itself.

#include "platform/agent_cursor_overlay_scene.hpp"
#include "platform/mouse_button.hpp"

#include <array>
#include <optional>

namespace orvane {

namespace AgentCursorOverlayGeometry {

// The panel around the pointer is a square of this side.
inline constexpr double overlayCanvasSize = 120;
inline constexpr double highlightMargin = 6;
inline constexpr double highlightCornerRadius = 6;
inline constexpr double highlightLineWidth = 2;
inline constexpr double badgeLineWidth = 1.5;
inline constexpr double pulseRadius = 10;
inline constexpr double pulseDurationSeconds = 0.35;
inline constexpr double defaultIdleTimeoutSeconds = 1.2;
inline constexpr double minimumIdleTimeoutSeconds = 0.05;

// The system accent colours the overlay uses, as fixed RGB values (alpha 1).
inline constexpr OverlayColor systemBlue{0.0, 122.0 / 255, 1.0, 1};
inline constexpr OverlayColor systemPurple{175.0 / 255, 82.0 / 255, 222.0 / 255, 1};
inline constexpr OverlayColor systemTeal{48.0 / 255, 176.0 / 255, 199.0 / 255, 1};
inline constexpr OverlayColor white{1, 1, 1, 1};

OverlayColor withAlpha(OverlayColor color, double alpha);

// The idle time an overlay asked for `requested` seconds uses.
double idleTimeoutSeconds(double requested);

// The 120 × 120 panel centred on the pointer.
Rect movePanelFrame(Point pointer);
// The canvas centre of the pointer panel, where the pointer is drawn.
Point canvasCentre();

// The arrow: its tip exactly at `tip`, its body below and to the right of it.
AgentCursorOverlayScene::Badge badge(Point tip);

struct PulseStyle {
    OverlayColor color;
    double lineWidth = 0;
    double startScale = 0;
    double endScale = 0;
    double startOpacity = 0;
    double endOpacity = 0;
    bool operator==(const PulseStyle&) const = default;
};
// Blue for the left button, purple for the right, teal for the middle; a multiple click draws
// a thicker ring that grows further.
PulseStyle pulseStyle(MouseButtonSelection button, int count);

// The ease-out timing curve (control points (0, 0), (0.58, 1)) at a linear progress in [0, 1].
double easeOut(double progress);

struct PulseFrame {
    double scale = 0;
    double opacity = 0;
};
// The pulse `elapsedSeconds` after the click; it holds its end state once the animation ran.
PulseFrame pulseFrame(const PulseStyle& style, double elapsedSeconds);
// The ring of that frame, around `centre`.
AgentCursorOverlayScene::Ring pulseRing(const PulseStyle& style, double elapsedSeconds, Point centre);

// The panel that frames `rect`: the rectangle grown by the margin on every side; absent for a
// rectangle without area.
std::optional<Rect> highlightPanelFrame(const Rect& rect);
// The rounded frame inside a highlight panel of the given size.
AgentCursorOverlayScene::Frame highlightFrame(Size panel);

} // namespace AgentCursorOverlayGeometry

} // namespace orvane
