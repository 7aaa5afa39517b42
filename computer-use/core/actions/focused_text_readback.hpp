#pragma once
// Whether text typed or pasted into an application can be read back from its focused element:
// the element's value and selection before the input and after it are compared in UTF-16
// units, so that a text with a lost character, a text typed somewhere else, or a value that
// changed for another reason is never taken for the text arriving. Pure.

#include "platform/accessibility_service.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace orvane::FocusedTextReadback {

// What the focused element showed at one moment: its text value and its selection (or caret,
// an empty selection), each absent when it could not be read.
struct TextState {
    std::optional<std::string> value;
    std::optional<AccessibilityRange> selection;
    bool operator==(const TextState&) const = default;
};

// True when `after` shows `text` put into `before`'s value:
// - the value changed, and it is the old value with the old selection (clamped to the value)
//   replaced by the text, or it starts with the old value up to the selection followed by the
//   text with the caret right after the text (what follows the caret is the application's,
//   an address bar's completion say);
// - or the value grew by exactly the text at one place;
// - or, the old value being unknown, the text ends at the caret (or at the selection's start).
bool showsInsertedText(const TextState& before, const TextState& after, std::string_view text);

} // namespace orvane::FocusedTextReadback
