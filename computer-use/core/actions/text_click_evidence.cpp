#include "core/actions/text_click_evidence.hpp"

#include "core/accessibility/accessibility_attributes.hpp"

#include <variant>

namespace orvane {

bool TextClickEvidence::isCaretText(std::string_view role)
{
    return role == "AXTextArea" || role == "AXTextField";
}

bool TextClickEvidence::placesCaret(const AccessibilityRange& caret, const AccessibilityRange& atPoint)
{
    return caret.length == 0 && (caret.location == atPoint.location || caret.location == atPoint.location + atPoint.length);
}

bool TextClickEvidence::caretPlacedAt(AccessibilityService& service, std::int32_t pid, Point point)
{
    const auto reads = service.beginReadScope();
    const auto probe = AccessibilityAttributes::copyElementProbe(service, service.applicationElement(pid), "AXFocusedUIElement");
    const auto* focused = std::get_if<Element>(&probe);
    if (!focused)
        return false;
    service.preloadElements({*focused});
    if (!isCaretText(AccessibilityAttributes::stringAttribute(service, *focused, "AXRole").value_or("")))
        return false;
    const auto frame = AccessibilityAttributes::absoluteFrame(service, *focused);
    if (!frame || !frame->contains(point))
        return false;
    const auto atPoint = service.copyRangeForPosition(*focused, point);
    if (atPoint.result != AccessibilityResult::success || !atPoint.value)
        return false;
    const auto caret = service.copyAttributeValue(*focused, "AXSelectedTextRange");
    const auto* range
        = caret.result == AccessibilityResult::success && caret.value ? std::get_if<AccessibilityRange>(&*caret.value) : nullptr;
    return range && placesCaret(*range, *atPoint.value);
}

} // namespace orvane
