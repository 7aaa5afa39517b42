#pragma once
// A short text of the parts of an application's accessibility state that an input action is
// likely to change: its focused element, the action's target element and its focused window.
// Two digests that differ mean the state changed. Reads a handful of attributes each time;
// never throws.

#include "core/snapshot/element_record.hpp"
#include "platform/accessibility_service.hpp"
#include "core/snapshot/snapshot.hpp"

#include <string>

namespace orvane {

std::string captureAXStateDigest(AccessibilityService& service, const Snapshot& snapshot, const ElementRecord* record);

} // namespace orvane
