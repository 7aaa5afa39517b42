#include "core/actions/move_cursor.hpp"

#include "core/actions/action_argument_validation.hpp"
#include "core/actions/background_native_events.hpp"
#include "core/actions/click_delivery.hpp"
#include "core/protocol/parameter_readers.hpp"
#include "core/protocol/provider_error.hpp"
#include "core/actions/target_window_focus.hpp"
#include "core/windows/window_points.hpp"
#include "core/windows/window_recovery.hpp"

namespace orvane {

void Input::moveCursor(EventPoster& events, Point to)
{
    const auto source = events.createSource(EventSourceState::combinedSession);
    const auto event = source ? events.createMouseEvent(source, MouseEventType::mouseMoved, to, MouseButtonNumber::left) : std::nullopt;
    if (!event)
        throw ProviderError::coded("accessibility_error", "failed to create mouse move event");
    events.post(*event);
}

DeliveryOutcome MoveCursor::moveCursor(const ActionContext& context, const JSONParams& params)
{
    const auto current = context.currentSnapshot(params, true);
    const auto mode = deliveryModeParameter(params);
    const bool overlay = optionalFlag(params, "overlay", true);
    Point point;
    if (optionalString(params, "targetSource") == "perception") {
        const auto center = ClickDelivery::targetBoundsCenter(params, current);
        if (!center)
            throw ProviderError::coded("invalid_argument", "perception move_cursor requires valid targetBounds");
        point = *center;
    } else if (const auto index = optionalInteger(params, "elementIndex")) {
        const auto record = SnapshotElements::element(current, *index).get();
        const auto elementPoint = WindowPoints::elementPoint(*record, current);
        if (!elementPoint)
            throw ProviderError::coded("element_not_clickable", "element " + std::to_string(*index) + " has no frame");
        point = *elementPoint;
    } else {
        point = WindowPoints::coordinatePoint(params, current);
    }
    context.showOverlayMove(point, overlay);

    DeliveryOutcome outcome{DeliveryPath::synthetic, ActionEffect::unverifiable,
        DeliveryEffectDetail{.treeChanged = false, .reason = "synthetic_cursor_move"}, std::nullopt, "moveCursor"};
    if (mode == DeliveryMode::foreground) {
        WindowRecovery::recoverWindow(context.desktop, current.app, current.windowId, current.windowBounds);
        Input::moveCursor(context.events(), point);
    } else if (mode == DeliveryMode::background || !isTargetWindowFocused(context.desktop, current)) {
        // A move that cannot be posted is reported the same way: there is nothing to verify.
        BackgroundNativeEvents::postBackgroundMouseMove(context.events(), point, current.app.pid, current.windowId);
        outcome.deliveryPath = DeliveryPath::backgroundNative;
        outcome.effectDetail->reason = "background_cursor_move";
    } else {
        Input::moveCursor(context.events(), point);
    }
    return outcome;
}

} // namespace orvane
