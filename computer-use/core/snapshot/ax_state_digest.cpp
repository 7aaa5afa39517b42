#include "core/snapshot/ax_state_digest.hpp"

#include "core/accessibility/accessibility_attributes.hpp"
#include "core/support/number_text.hpp"
#include "core/support/utf8.hpp"

#include <optional>
#include <variant>
#include <vector>

namespace orvane {

namespace {

namespace Attributes = AccessibilityAttributes;

constexpr std::size_t valuePrefixLength = 64;

std::optional<Element> elementAttribute(AccessibilityService& service, const Element& element, std::string_view name)
{
    auto probe = Attributes::copyElementProbe(service, element, name);
    if (auto* found = std::get_if<Element>(&probe))
        return *found;
    return std::nullopt;
}

std::string text(AccessibilityService& service, const Element& element, std::string_view name)
{
    return Attributes::stringAttribute(service, element, name).value_or("");
}

// "AXValue" when it is a string, cut to its first 64 characters.
std::string valuePrefix(AccessibilityService& service, const Element& element)
{
    const auto reply = service.copyAttributeValue(element, "AXValue");
    if (reply.result != AccessibilityResult::success || !reply.value)
        return {};
    const auto* value = std::get_if<std::string>(&*reply.value);
    if (!value)
        return {};
    const auto scalars = Utf8::decode(*value);
    if (scalars.size() <= valuePrefixLength)
        return *value;
    return Utf8::encode(std::u32string_view(scalars).substr(0, valuePrefixLength));
}

std::string flag(AccessibilityService& service, const Element& element, std::string_view name)
{
    const auto value = Attributes::boolAttribute(service, element, name);
    return value ? (*value ? "true" : "false") : "";
}

std::string childCount(AccessibilityService& service, const Element& element)
{
    return std::to_string(Attributes::copyArray(service, element, "AXChildren").value_or(ElementList{}).size());
}

std::string position(AccessibilityService& service, const Element& element)
{
    const auto frame = Attributes::absoluteFrame(service, element);
    if (!frame)
        return {};
    return NumberText::floatingPointText(frame->origin.x) + "," + NumberText::floatingPointText(frame->origin.y);
}

} // namespace

std::string captureAXStateDigest(AccessibilityService& service, const Snapshot& snapshot, const ElementRecord* record)
{
    // One digest is one moment: its three elements share reads (roles, states, the window),
    // fetched together in two rounds: the application and the target, then what they name.
    const auto reads = service.beginReadScope();
    std::vector<std::string> parts;
    const auto application = service.applicationElement(snapshot.app.pid);
    ElementList named = {application};
    if (record && record->element)
        named.push_back(*record->element);
    service.preloadElements(named);
    const auto focused = elementAttribute(service, application, "AXFocusedUIElement");
    const auto window = elementAttribute(service, application, "AXFocusedWindow");
    named.clear();
    for (const auto& element : {focused, window}) {
        if (element)
            named.push_back(*element);
    }
    service.preloadElements(named);
    if (focused) {
        parts.push_back("f:" + text(service, *focused, "AXRole") + "|" + text(service, *focused, "AXTitle") + "|"
            + valuePrefix(service, *focused) + "|" + position(service, *focused));
    }
    if (record && record->element) {
        const auto& target = *record->element;
        parts.push_back("e:" + text(service, target, "AXTitle") + "|" + valuePrefix(service, target) + "|"
            + flag(service, target, "AXSelected") + "|" + flag(service, target, "AXExpanded") + "|" + childCount(service, target));
    }
    if (window)
        parts.push_back("w:" + text(service, *window, "AXTitle") + "|" + childCount(service, *window));
    std::string digest;
    for (const auto& part : parts) {
        if (!digest.empty())
            digest += ";";
        digest += part;
    }
    return digest;
}

} // namespace orvane
