#pragma once
// The "scroll" action: pages scrolled up, down, left or right at an element or window point —
// by the element's page-scroll accessibility action when it has one and the page count is
// whole, else by a background scroll event to the target process, or in the foreground after
// checking that the target window receives the point. One page is 12 lines.

#include "core/actions/action_context.hpp"
#include "core/actions/delivery_outcome.hpp"
#include "core/protocol/json_value.hpp"

#include <cstdint>
#include <string>

namespace orvane::ScrollDelivery {

inline constexpr int linesPerPage = 12;
// The page action is performed once per page; larger page counts scroll by events instead,
// so that one request cannot hold the provider for thousands of accessibility calls.
inline constexpr double maxAccessibilityScrollPages = 100;

struct WheelDeltas {
    std::int32_t wheel1 = 0;
    std::int32_t wheel2 = 0;
    bool operator==(const WheelDeltas&) const = default;
};

// max(pages × 12 rounded half away from zero, 1); throws "pages is out of range" beyond 32 bits.
std::int32_t scrollLineCount(double pages);
WheelDeltas wheelDeltas(const std::string& direction, std::int32_t lines);
// "AXScrollUpByPage", "AXScrollDownByPage", "AXScrollLeftByPage", "AXScrollRightByPage".
std::string pageScrollAction(const std::string& direction);

DeliveryOutcome scroll(const ActionContext& context, const JSONParams& params);

} // namespace orvane::ScrollDelivery
