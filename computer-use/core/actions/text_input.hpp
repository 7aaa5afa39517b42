#pragma once
// Text editing through the accessibility interface alone: reading a text element's selection
// and replacing it with new text (the caret then sits after the text), checked by reading the
// value back. Ranges count UTF-16 code units. Never throws; an element that cannot be edited
// this way answers nothing, so the caller can fall back to key events.

#include "core/actions/focused_text_readback.hpp"
#include "platform/accessibility_service.hpp"

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::TextInput {

// A preview keeps this many characters and marks the cut with "...".
inline constexpr std::size_t previewCharacterLimit = 120;

// "AXSelectedTextRange" when it reads as a range.
std::optional<AccessibilityRange> selectedTextRange(AccessibilityService& service, const Element& element);

// Replaces the selection of a settable text value (or appends, without a selection), moves
// the caret after the text and reads the value back. The verification object of a confirmed
// write ("focusedText", the text, the preview of the new value); none when the value is not
// settable text, a write fails or the read-back differs.
std::optional<nlohmann::json> replaceSelection(AccessibilityService& service, const Element& element, const std::string& text);

// The application's focused element ("AXFocusedUIElement" of the application of `pid`).
std::optional<Element> focusedElement(AccessibilityService& service, std::int32_t pid);
// The element's text value and selection, each absent when it cannot be read.
FocusedTextReadback::TextState textState(AccessibilityService& service, const Element& element);

// The value on one line (line feeds and carriage returns as spaces), cut after
// previewCharacterLimit characters.
std::string preview(std::string_view value);

} // namespace orvane::TextInput
