#include "core/actions/scroll_delivery.hpp"

#include "core/accessibility/accessibility_attributes.hpp"
#include "core/actions/action_argument_validation.hpp"
#include "core/actions/background_delivery_ladder.hpp"
#include "core/actions/background_native_events.hpp"
#include "core/protocol/parameter_readers.hpp"
#include "core/protocol/provider_error.hpp"
#include "core/actions/target_window_focus.hpp"
#include "core/actions/window_only_delivery.hpp"
#include "core/windows/window_points.hpp"
#include "core/windows/window_recovery.hpp"

#include <algorithm>
#include <cmath>
#include <cctype>
#include <limits>

namespace orvane::ScrollDelivery {

namespace {

namespace Ladder = BackgroundDeliveryLadder;

bool isWholeInt64(double value)
{
    return std::trunc(value) == value && value >= -9223372036854775808.0 && value < 9223372036854775808.0;
}

} // namespace

std::int32_t scrollLineCount(double pages)
{
    const double lines = std::max(std::round(pages * linesPerPage), 1.0);
    if (!(lines <= std::numeric_limits<std::int32_t>::max()))
        throw ProviderError::coded("invalid_argument", "pages is out of range");
    return static_cast<std::int32_t>(lines);
}

WheelDeltas wheelDeltas(const std::string& direction, std::int32_t lines)
{
    if (direction == "up")
        return {lines, 0};
    if (direction == "down")
        return {-lines, 0};
    if (direction == "left")
        return {0, lines};
    return {0, -lines};
}

std::string pageScrollAction(const std::string& direction)
{
    auto capitalized = direction;
    if (!capitalized.empty())
        capitalized[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(capitalized[0])));
    return "AXScroll" + capitalized + "ByPage";
}

DeliveryOutcome scroll(const ActionContext& context, const JSONParams& params)
{
    const auto current = context.currentSnapshot(params, false);
    const auto mode = deliveryModeParameter(params);
    const auto direction = validatedOrThrow(ActionArgumentValidation::scrollDirection(requiredString(params, "direction")));
    const auto pages = validatedOrThrow(ActionArgumentValidation::positiveNumber(optionalNumber(params, "pages"), 1.0, "pages"));
    const ElementRecord* record = nullptr;
    Point point;
    if (const auto index = optionalInteger(params, "elementIndex")) {
        record = SnapshotElements::element(current, *index).get();
        const auto elementPoint = WindowPoints::elementPoint(*record, current);
        if (!elementPoint)
            throw ProviderError::coded("element_not_found", "element " + std::to_string(*index) + " has no scrollable frame");
        point = *elementPoint;
    } else {
        point = WindowPoints::coordinatePoint(params, current);
    }
    const auto digest = context.stateDigest(current, record);

    const auto tryAccessibility = [&]() -> std::optional<DeliveryOutcome> {
        if (!record || !record->element)
            return std::nullopt;
        const auto name = pageScrollAction(direction);
        if (!isWholeInt64(pages) || pages > maxAccessibilityScrollPages
            || std::find(record->actions.begin(), record->actions.end(), name) == record->actions.end())
            return std::nullopt;
        const auto count = std::max(static_cast<std::int64_t>(pages), std::int64_t{1});
        std::int64_t performed = 0;
        for (std::int64_t page = 0; page < count; ++page) {
            if (AccessibilityAttributes::performAction(*context.desktop.accessibility, *record->element, name))
                ++performed;
        }
        if (performed == 0)
            return std::nullopt;
        const bool changed = context.stateChanged(digest, current, record, Ladder::accessibilityProbeTimeoutMs);
        auto outcome = DeliveryOutcome::observed(DeliveryPath::accessibility, changed, "ax_scroll_no_observable_change", "scroll", name);
        outcome.actionName = name;
        return outcome;
    };

    const auto tryBackgroundNative = [&]() -> std::optional<BackgroundNativeAttempt> {
        if (current.withoutAccessibility)
            return WindowOnlyDelivery::backgroundAttempt();
        const auto wheels = wheelDeltas(direction, scrollLineCount(pages));
        if (!BackgroundNativeEvents::postBackgroundScroll(context.events(), point, wheels.wheel1, wheels.wheel2, current.app.pid,
                current.windowId))
            throw ProviderError::coded("accessibility_error", "failed to create background scroll event");
        if (context.stateChanged(digest, current, record, Ladder::backgroundProbeTimeoutMs))
            return BackgroundNativeAttempt::confirmed(DeliveryEffectDetail{.property = "scroll", .treeChanged = true});
        return BackgroundNativeAttempt::deliveredUnverifiable("background_scroll_unverified", "macos_background_scroll_unverified");
    };

    const auto performForeground = [&]() -> DeliveryOutcome {
        WindowPoints::requireInsideWindow(current, point, "scroll");
        WindowRecovery::recoverWindow(context.desktop, current.app, current.windowId, current.windowBounds);
        requireSyntheticPointerRecipient(context.desktop, context.selfPid, current, point, "scroll");
        const auto wheels = wheelDeltas(direction, scrollLineCount(pages));
        auto& events = context.events();
        const auto source = events.createSource(EventSourceState::combinedSession);
        auto event = source ? events.createScrollWheelEvent(source, ScrollEventUnit::line, 2, wheels.wheel1, wheels.wheel2, 0) : std::nullopt;
        if (!event)
            throw ProviderError::coded("accessibility_error", "failed to create scroll event");
        event->location = point;
        events.post(*event);
        const bool changed = context.stateChanged(digest, current, record, Ladder::foregroundProbeTimeoutMs);
        auto outcome = DeliveryOutcome::observed(DeliveryPath::synthetic, changed, "synthetic_scroll", "scroll");
        if (record)
            outcome.fallbackReason = "actionUnsupported";
        return outcome;
    };

    return Ladder::execute(mode, tryAccessibility, tryBackgroundNative, performForeground);
}

} // namespace orvane::ScrollDelivery
