#pragma once
// Uncached reads of one accessibility attribute, used by the action, window and validation
// code, and the value conversions that the per-rendering reader shares with them. Every
// helper asks the service each time; none throws, and a failed read is an absent value.
// Stateless: callable from any request handler.

#include "platform/geometry.hpp"
#include "platform/accessibility_service.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace orvane::AccessibilityAttributes {

// A string trimmed of white space and line breaks (absent when nothing is left), or a URL's
// absolute string untrimmed; any other kind is absent.
std::optional<std::string> stringFromValue(const AccessibilityValue& value);
// A number's or boolean's decimal text form ("1"/"0" for booleans); other kinds are absent.
std::optional<std::string> numberTextFromValue(const AccessibilityValue& value);
std::optional<ElementList> elementsFromValue(const AccessibilityValue& value);
// The rectangle from an "AXPosition" point and an "AXSize" size.
std::optional<Rect> frameFromValues(const std::optional<AccessibilityValue>& position, const std::optional<AccessibilityValue>& size);

std::optional<std::string> stringAttribute(AccessibilityService& service, const Element& element, std::string_view name);
// The string exactly as stored: no trimming, an empty string stays empty.
std::optional<std::string> rawStringAttribute(AccessibilityService& service, const Element& element, std::string_view name);
std::optional<bool> boolAttribute(AccessibilityService& service, const Element& element, std::string_view name);
std::optional<double> numberAttribute(AccessibilityService& service, const Element& element, std::string_view name);
std::optional<ElementList> copyArray(AccessibilityService& service, const Element& element, std::string_view name);

// An element attribute that tells "holds no value" apart from a service that did not answer.
struct AXElementProbeNoValue {
    bool operator==(const AXElementProbeNoValue&) const = default;
};
struct AXElementProbeUnavailable {
    bool operator==(const AXElementProbeUnavailable&) const = default;
};
using AXElementProbe = std::variant<Element, AXElementProbeNoValue, AXElementProbeUnavailable>;
AXElementProbe copyElementProbe(AccessibilityService& service, const Element& element, std::string_view name);

std::optional<Rect> absoluteFrame(AccessibilityService& service, const Element& element);
// Performs the action only when the element advertises it (ignoring letter case); answers
// whether it was performed successfully.
bool performAction(AccessibilityService& service, const Element& element, std::string_view action);

} // namespace orvane::AccessibilityAttributes
