#include "core/actions/text_input.hpp"

#include "core/accessibility/accessibility_attributes.hpp"
#include "core/actions/delivery_outcome.hpp"
#include "core/support/utf16_text.hpp"
#include "core/support/utf8.hpp"

#include <algorithm>

namespace orvane::TextInput {

std::optional<AccessibilityRange> selectedTextRange(AccessibilityService& service, const Element& element)
{
    auto reply = service.copyAttributeValue(element, "AXSelectedTextRange");
    if (reply.result != AccessibilityResult::success || !reply.value)
        return std::nullopt;
    if (const auto* range = std::get_if<AccessibilityRange>(&*reply.value))
        return *range;
    return std::nullopt;
}

std::optional<nlohmann::json> replaceSelection(AccessibilityService& service, const Element& element, const std::string& text)
{
    const auto settable = service.isAttributeSettable(element, "AXValue");
    if (settable.result != AccessibilityResult::success || settable.value != true)
        return std::nullopt;
    const auto value = AccessibilityAttributes::rawStringAttribute(service, element, "AXValue");
    if (!value)
        return std::nullopt;

    const auto length = static_cast<std::int64_t>(Utf16Text::length(*value));
    const auto range = selectedTextRange(service, element).value_or(AccessibilityRange{length, 0});
    const std::int64_t start = std::clamp<std::int64_t>(range.location, 0, length);
    // A negative or huge length must not wrap around: the end stays between start and length.
    const std::int64_t end = std::clamp<std::int64_t>(range.length > length - start ? length : start + range.length, start, length);
    const std::string newValue = Utf16Text::slice(*value, 0, static_cast<std::size_t>(start)) + text
        + Utf16Text::slice(*value, static_cast<std::size_t>(end), static_cast<std::size_t>(length));

    if (service.setAttributeValue(element, "AXValue", newValue) != AccessibilityResult::success)
        return std::nullopt;
    const auto caret = start + static_cast<std::int64_t>(Utf16Text::length(text));
    (void)service.setAttributeValue(element, "AXSelectedTextRange", AccessibilityRange{caret, 0});

    if (AccessibilityAttributes::rawStringAttribute(service, element, "AXValue") != newValue)
        return std::nullopt;
    return verifiedAction("focusedText", text, preview(newValue));
}

std::optional<Element> focusedElement(AccessibilityService& service, std::int32_t pid)
{
    auto probe = AccessibilityAttributes::copyElementProbe(service, service.applicationElement(pid), "AXFocusedUIElement");
    if (auto* focused = std::get_if<Element>(&probe))
        return std::move(*focused);
    return std::nullopt;
}

FocusedTextReadback::TextState textState(AccessibilityService& service, const Element& element)
{
    return {AccessibilityAttributes::rawStringAttribute(service, element, "AXValue"), selectedTextRange(service, element)};
}

std::string preview(std::string_view value)
{
    auto scalars = Utf8::decode(value);
    std::replace_if(
        scalars.begin(), scalars.end(), [](char32_t scalar) { return scalar == U'\n' || scalar == U'\r'; }, U' ');
    if (scalars.size() <= previewCharacterLimit)
        return Utf8::encode(scalars);
    return Utf8::encode(std::u32string_view(scalars).substr(0, previewCharacterLimit)) + "...";
}

} // namespace orvane::TextInput
