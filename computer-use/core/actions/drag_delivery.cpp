#include "core/actions/drag_delivery.hpp"

#include "core/actions/action_argument_validation.hpp"
#include "core/actions/background_delivery_ladder.hpp"
#include "core/actions/background_native_events.hpp"
#include "core/protocol/parameter_readers.hpp"
#include "core/protocol/provider_error.hpp"
#include "core/actions/target_window_focus.hpp"
#include "core/actions/window_only_delivery.hpp"
#include "core/windows/window_points.hpp"
#include "core/windows/window_recovery.hpp"

namespace orvane::DragDelivery {

namespace {

namespace Ladder = BackgroundDeliveryLadder;

struct DragPoints {
    Point from;
    Point to;
};

DragPoints dragPoints(const JSONParams& params, const Snapshot& current)
{
    const auto fromIndex = optionalInteger(params, "fromElementIndex");
    const auto toIndex = optionalInteger(params, "toElementIndex");
    if (fromIndex && toIndex) {
        const auto fromRecord = SnapshotElements::element(current, *fromIndex);
        const auto toRecord = SnapshotElements::element(current, *toIndex);
        const auto from = WindowPoints::elementPoint(*fromRecord, current);
        const auto to = WindowPoints::elementPoint(*toRecord, current);
        if (!from || !to)
            throw ProviderError::coded("element_not_found", "drag element has no frame");
        return {*from, *to};
    }
    const auto from = WindowPoints::coordinatePoint(params, current, "fromX", "fromY");
    const auto to = WindowPoints::coordinatePoint(params, current, "toX", "toY");
    return {from, to};
}

// Move and press at the start, ten dragged events along the way, release at the end.
void postForegroundDrag(const ActionContext& context, DragPoints points)
{
    auto& events = context.events();
    const auto source = events.createSource(EventSourceState::combinedSession);
    if (!source)
        throw ProviderError::coded("accessibility_error", "failed to create event source");
    const auto post = [&](int type, Point at) {
        const auto event = events.createMouseEvent(source, type, at, MouseButtonNumber::left);
        if (!event)
            throw ProviderError::coded("accessibility_error", "failed to create mouse event");
        events.post(*event);
    };
    post(MouseEventType::mouseMoved, points.from);
    context.sleepMicroseconds(foregroundPressPauseMicroseconds);
    post(MouseEventType::leftMouseDown, points.from);
    context.sleepMicroseconds(foregroundPressPauseMicroseconds);
    for (int step = 1; step <= foregroundDragSteps; ++step) {
        post(MouseEventType::leftMouseDragged, WindowPoints::pointAlongTheWay(points.from, points.to, step, foregroundDragSteps));
        context.sleepMicroseconds(foregroundStepPauseMicroseconds);
    }
    post(MouseEventType::leftMouseUp, points.to);
}

} // namespace

DeliveryOutcome drag(const ActionContext& context, const JSONParams& params)
{
    const auto current = context.currentSnapshot(params, false);
    const auto mode = deliveryModeParameter(params);
    const bool overlay = optionalFlag(params, "overlay", true);
    const auto points = dragPoints(params, current);
    const auto digest = context.stateDigest(current, nullptr);

    const auto tryBackgroundNative = [&]() -> std::optional<BackgroundNativeAttempt> {
        if (current.withoutAccessibility)
            return WindowOnlyDelivery::backgroundAttempt();
        context.showOverlayMove(points.from, overlay);
        const bool posted = BackgroundNativeEvents::postBackgroundDrag(
            context.events(), [&](std::int64_t microseconds) { context.sleepMicroseconds(microseconds); }, points.from, points.to,
            current.app.pid, current.windowId, backgroundDragSteps);
        context.showOverlayMove(points.to, overlay);
        const bool changed = posted && context.stateChanged(digest, current, nullptr, Ladder::backgroundProbeTimeoutMs);
        return Ladder::classifyPostedBackgroundAttempt(posted, changed, "failed to construct isolated background drag event",
            "background_drag_unverified", Ladder::keyWindowEscalationReason, DeliveryEffectDetail{.treeChanged = true});
    };

    const auto performForeground = [&]() -> DeliveryOutcome {
        // A drag that ends outside the window would drop onto another application.
        WindowPoints::requireInsideWindow(current, points.from, "drag");
        WindowPoints::requireInsideWindow(current, points.to, "drag");
        WindowRecovery::recoverWindow(context.desktop, current.app, current.windowId, current.windowBounds);
        requireSyntheticPointerRecipient(context.desktop, context.selfPid, current, points.from, "drag");
        context.showOverlayMove(points.from, overlay);
        postForegroundDrag(context, points);
        context.showOverlayMove(points.to, overlay);
        const bool changed = context.stateChanged(digest, current, nullptr, Ladder::foregroundProbeTimeoutMs);
        return DeliveryOutcome::observed(DeliveryPath::synthetic, changed, "synthetic_drag");
    };

    return Ladder::execute(mode, {}, tryBackgroundNative, performForeground);
}

} // namespace orvane::DragDelivery
