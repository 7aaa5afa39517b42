#include "core/actions/focused_text_readback.hpp"

#include "core/support/utf16_text.hpp"

#include <algorithm>

namespace orvane::FocusedTextReadback {

namespace {

using Units = std::u16string;

std::size_t commonPrefixLength(const Units& first, const Units& second)
{
    const auto limit = std::min(first.size(), second.size());
    std::size_t length = 0;
    while (length < limit && first[length] == second[length])
        ++length;
    return length;
}

std::size_t commonSuffixLength(const Units& first, const Units& second)
{
    const auto limit = std::min(first.size(), second.size());
    std::size_t length = 0;
    while (length < limit && first[first.size() - 1 - length] == second[second.size() - 1 - length])
        ++length;
    return length;
}

// The value grew by exactly `text` at one place. Such a place p keeps before[0, p) as a prefix
// and before[p, end) as a suffix of after, so only the places between those bounds are tried.
bool grewByExactly(const Units& before, const Units& after, const Units& text)
{
    if (after.size() != before.size() + text.size())
        return false;
    const auto prefix = commonPrefixLength(before, after);
    const auto suffix = commonSuffixLength(before, after);
    const std::size_t first = before.size() > suffix ? before.size() - suffix : 0;
    for (std::size_t place = first; place <= std::min(prefix, before.size()); ++place) {
        if (after.compare(place, text.size(), text) == 0)
            return true;
    }
    return false;
}

bool replacedSelection(const Units& before, const AccessibilityRange& selection, const TextState& after, const Units& afterValue,
    const Units& text)
{
    const auto length = static_cast<std::int64_t>(before.size());
    const auto start = static_cast<std::size_t>(std::clamp<std::int64_t>(selection.location, 0, length));
    const auto end = static_cast<std::size_t>(std::clamp<std::int64_t>(selection.length > length - static_cast<std::int64_t>(start)
            ? length
            : static_cast<std::int64_t>(start) + selection.length,
        static_cast<std::int64_t>(start), length));
    const Units typed = before.substr(0, start) + text;
    if (afterValue.compare(0, typed.size(), typed) != 0)
        return false;
    if (afterValue.compare(typed.size(), Units::npos, before, end, Units::npos) == 0)
        return true;
    return after.selection && after.selection->location == static_cast<std::int64_t>(typed.size());
}

bool endsAtCaret(const Units& value, const AccessibilityRange& selection, const Units& text)
{
    if (selection.location < static_cast<std::int64_t>(text.size()) || selection.location > static_cast<std::int64_t>(value.size()))
        return false;
    const auto caret = static_cast<std::size_t>(selection.location);
    return value.compare(caret - text.size(), text.size(), text) == 0;
}

} // namespace

bool showsInsertedText(const TextState& before, const TextState& after, std::string_view text)
{
    if (!after.value || text.empty())
        return false;
    const Units afterValue = Utf16Text::toUtf16(*after.value);
    const Units typed = Utf16Text::toUtf16(text);
    if (!before.value)
        return after.selection && endsAtCaret(afterValue, *after.selection, typed);
    const Units beforeValue = Utf16Text::toUtf16(*before.value);
    if (beforeValue == afterValue)
        return false;
    // The selection read before may be stale (the application moved the caret first): text
    // inserted whole at another place still shows it arrived.
    return (before.selection && replacedSelection(beforeValue, *before.selection, after, afterValue, typed))
        || grewByExactly(beforeValue, afterValue, typed);
}

} // namespace orvane::FocusedTextReadback
