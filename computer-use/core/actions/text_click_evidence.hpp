#pragma once
// Whether a click into the text that holds the keyboard focus has had its effect. Such a click
// places the caret at the character clicked and changes nothing the state digest reads (the
// focused element, its value and frame stay), so the wait for its effect would otherwise run to
// its bound every time. Once the focused text's caret is at the point clicked, the click's effect
// on the text is in place: the wait may end after the digest was read once more. This never makes
// a click confirmed: only a change of the digest does.

#include "platform/geometry.hpp"
#include "platform/accessibility_service.hpp"

#include <cstdint>
#include <string_view>

namespace orvane::TextClickEvidence {

// The roles of texts whose caret a click places.
bool isCaretText(std::string_view role);

// Whether a caret (an empty selection) stands where a click on the character at `atPoint` puts
// it: before that character or after it (a click on its right half); any selection is not.
bool placesCaret(const AccessibilityRange& caret, const AccessibilityRange& atPoint);

// Whether the element that holds application `pid`'s focus is a caret text whose frame holds
// the global `point` and whose caret stands where a click at the point puts it.
bool caretPlacedAt(AccessibilityService& service, std::int32_t pid, Point point);

} // namespace orvane::TextClickEvidence
