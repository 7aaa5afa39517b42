#include "core/accessibility/accessibility_attributes.hpp"

#include "core/support/text_trimming.hpp"
#include "core/support/unicode_case.hpp"

#include <charconv>

namespace orvane::AccessibilityAttributes {

namespace {

std::optional<AccessibilityValue> copyValue(AccessibilityService& service, const Element& element, std::string_view name)
{
    auto reply = service.copyAttributeValue(element, name);
    if (reply.result != AccessibilityResult::success)
        return std::nullopt;
    return std::move(reply.value);
}

} // namespace

std::optional<std::string> stringFromValue(const AccessibilityValue& value)
{
    if (const auto* text = std::get_if<std::string>(&value)) {
        auto trimmed = TextTrimming::trimmedWhitespaceAndNewlines(*text);
        if (trimmed.empty())
            return std::nullopt;
        return trimmed;
    }
    if (const auto* url = std::get_if<AccessibilityURL>(&value))
        return url->absoluteString;
    return std::nullopt;
}

std::optional<std::string> numberTextFromValue(const AccessibilityValue& value)
{
    if (const auto* integer = std::get_if<std::int64_t>(&value))
        return std::to_string(*integer);
    if (const auto* flag = std::get_if<bool>(&value))
        return *flag ? "1" : "0";
    if (const auto* number = std::get_if<double>(&value)) {
        // The shortest text that reads back as the same number: 3.0 is "3", 0.5 is "0.5".
        char buffer[64];
        auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, *number);
        if (error != std::errc())
            return std::nullopt;
        return std::string(buffer, end);
    }
    return std::nullopt;
}

std::optional<ElementList> elementsFromValue(const AccessibilityValue& value)
{
    if (const auto* elements = std::get_if<ElementList>(&value))
        return *elements;
    return std::nullopt;
}

std::optional<Rect> frameFromValues(const std::optional<AccessibilityValue>& position, const std::optional<AccessibilityValue>& size)
{
    if (!position || !size)
        return std::nullopt;
    const auto* origin = std::get_if<Point>(&*position);
    const auto* extent = std::get_if<Size>(&*size);
    if (!origin || !extent)
        return std::nullopt;
    return Rect{*origin, *extent};
}

std::optional<std::string> stringAttribute(AccessibilityService& service, const Element& element, std::string_view name)
{
    auto value = copyValue(service, element, name);
    return value ? stringFromValue(*value) : std::nullopt;
}

std::optional<std::string> rawStringAttribute(AccessibilityService& service, const Element& element, std::string_view name)
{
    auto value = copyValue(service, element, name);
    if (!value)
        return std::nullopt;
    if (auto* text = std::get_if<std::string>(&*value))
        return std::move(*text);
    return std::nullopt;
}

std::optional<bool> boolAttribute(AccessibilityService& service, const Element& element, std::string_view name)
{
    auto value = copyValue(service, element, name);
    if (!value)
        return std::nullopt;
    if (const auto* flag = std::get_if<bool>(&*value))
        return *flag;
    return std::nullopt;
}

std::optional<double> numberAttribute(AccessibilityService& service, const Element& element, std::string_view name)
{
    auto value = copyValue(service, element, name);
    if (!value)
        return std::nullopt;
    if (const auto* integer = std::get_if<std::int64_t>(&*value))
        return static_cast<double>(*integer);
    if (const auto* number = std::get_if<double>(&*value))
        return *number;
    return std::nullopt;
}

std::optional<ElementList> copyArray(AccessibilityService& service, const Element& element, std::string_view name)
{
    auto value = copyValue(service, element, name);
    return value ? elementsFromValue(*value) : std::nullopt;
}

AXElementProbe copyElementProbe(AccessibilityService& service, const Element& element, std::string_view name)
{
    auto reply = service.copyAttributeValue(element, name);
    if (reply.result == AccessibilityResult::noValue)
        return AXElementProbeNoValue{};
    if (reply.result != AccessibilityResult::success || !reply.value)
        return AXElementProbeUnavailable{};
    if (const auto* found = std::get_if<Element>(&*reply.value); found && !found->isEmpty())
        return *found;
    return AXElementProbeUnavailable{};
}

std::optional<Rect> absoluteFrame(AccessibilityService& service, const Element& element)
{
    auto position = copyValue(service, element, "AXPosition");
    if (!position)
        return std::nullopt;
    return frameFromValues(position, copyValue(service, element, "AXSize"));
}

bool performAction(AccessibilityService& service, const Element& element, std::string_view action)
{
    // The service looks the action up again among the same names before performing it.
    const auto reads = service.beginReadScope();
    auto names = service.copyActionNames(element);
    if (names.result != AccessibilityResult::success || !names.value)
        return false;
    for (const auto& name : *names.value) {
        if (UnicodeCase::equalsIgnoringCase(name, action))
            return service.performAction(element, action) == AccessibilityResult::success;
    }
    return false;
}

} // namespace orvane::AccessibilityAttributes
